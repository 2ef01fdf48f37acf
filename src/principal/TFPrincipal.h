#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "banco/CachedInsert.h"
#include "banco/Conexao.h"
#include "banco/Query.h"
#include "banco/Transacao.h"
#include "funcoes/Amount.h"
#include "principal/Catalogo.h"
#include "principal/Display.h"
#include "principal/Execucao.h"
#include "principal/HistoricoDeExecucoes.h"
#include "principal/Linha.h"
#include "principal/ReadAheadWindow.h"
#include "principal/Relatorio.h"

namespace planilha {
class Planilha;
}

namespace principal {

// The shared transaction descriptor, at unit level: every routine that opens a transaction uses it.
extern banco::TTransactionDesc TD;

// The form's settings, kept in the settings file beside the connection's ([form] workbook = ...).
struct ConfiguracaoForm {
    static constexpr const char* kPlanilhaBotao = "C:\\Quantera\\a4.xls";

    banco::ConnectionSettings conexao;
    std::string planilhaBotao = kPlanilhaBotao;  // the workbook that "Converte" runs
    // Every run keeps its report in the folder "execucoes" beside the settings file
    // ([history] keep = no: none is kept).
    bool guardaExecucoes = true;
    // How many runs that folder keeps, the newest ([history] runs = 500, the default).
    std::size_t execucoesMantidas = kExecucoesMantidas;
    std::filesystem::path arquivo{};  // the settings file read (empty: none, the built-in defaults)

    // Reads a settings file: [database] (banco::ConnectionSettings), [form] and [history]. A file that cannot
    // be read, an unknown section or key, or a key given twice is an error (banco::SettingsError)
    // naming the file and the line.
    static ConfiguracaoForm carrega(const std::filesystem::path& arquivoIni);
    // The conventional file, which may be absent (the built-in defaults then); anything by its name
    // is read, a link to nowhere too.
    static ConfiguracaoForm carregaSeExistir(const std::filesystem::path& arquivoIni);
    // The settings file: $CONVERSOR_CONFIG, else conversor.ini in the working folder.
    static std::filesystem::path arquivoPadrao();
    // Whether $CONVERSOR_CONFIG names the file: then it must exist.
    static bool indicadoPeloAmbiente();
    // The settings of a run: the file given (--config), else $CONVERSOR_CONFIG, each of which must
    // be readable; else conversor.ini in the working folder when it exists; else the built-in
    // defaults.
    static ConfiguracaoForm carregaPadrao(const std::filesystem::path& arquivoIndicado = {});
};

// A value passed to the history writer: null, a text or an amount.
using Variante = std::variant<std::monostate, std::string, funcoes::Amount>;

// The main form: its components, its two event handlers and the routines, which are its operations.
// It depends on no GUI toolkit: what it shows goes through the Display.
class TFPrincipal {
  public:
    explicit TFPrincipal(Display& display, ConfiguracaoForm configuracao = {});
    TFPrincipal(const TFPrincipal&) = delete;
    TFPrincipal& operator=(const TFPrincipal&) = delete;

    Display& display;
    Label Label1;
    Label Label2;
    Label Label3;
    Label Label4;
    Label Label5;
    ListBox ListBox1;
    banco::Conexao Conexao;
    banco::Query QVerifica;
    banco::Query QAuxiliar;
    // The cached insert chain sqlDestino -> dspDestino -> cdsDestino, as one object.
    banco::CachedInsert cdsDestino;

    void FormCreate();
    void Button1Click();

    // Runs a routine as the form does: errors stop it and reach the default handler (the Display);
    // each workbook row is one unit of work; a dry run is rolled back at the end.
    ResumoExecucao Executa(const Rotina& rotina, const std::string& nomearq = {}, bool simulacao = false);
    // The same for a slice of the routine's rows (a resumed run starts after its first row).
    ResumoExecucao Executa(const Rotina& rotina, const std::string& nomearq, const OpcoesExecucao& opcoes);
    // The report of the last run (empty before the first).
    const RelatorioExecucao& UltimoRelatorio() const { return ultimoRelatorio_; }

    const ConfiguracaoForm& configuracao() const { return configuracao_; }
    void setConfiguracao(ConfiguracaoForm configuracao);

    // Routines (operations of the form), in the order the form declares them. Each is defined in
    // its subsystem's file under src/routines, beside its declaration for the catalogue.
    void Bravela(const std::string& nomearq);
    void ORBEL(const std::string& nomearq);
    void RecadastramentoTresmarco(const std::string& nomearq);
    void RecadastramentoCaldoria(const std::string& nomearq);
    void RecadastramentoLindoval(const std::string& nomearq);
    void RecadastramentoEsmeralim(const std::string& nomearq);
    void RecadastramentoCorvanha(const std::string& nomearq);
    void RecadastramentoMarolanda(const std::string& nomearq);
    void RecadastramentoFontezul(const std::string& nomearq);
    void RecadastramentoNortelha(const std::string& nomearq);
    void UnificaCadastroDuplicados(const std::string& nomearq);
    void VerificaDiferenca();
    void IndicedeCorrecao(const std::string& nomearq);
    void RecadastramentoPradelo(const std::string& nomearq);
    void RecadastramentoVarjolim(const std::string& nomearq);
    void Quebrantil(const std::string& nomearq);
    void SecaoLagomir(const std::string& nomearq);
    void cnaexservicos(const std::string& nomearq);
    void cnae(const std::string& nomearq);
    void Secoes(const std::string& nomearq);
    void baselagomir(const std::string& nomearq);
    void sorvel(const std::string& nomearq);
    void Email(const std::string& nomearq);
    void VerificaContribuintes();
    void RecadastramentoPontalva(const std::string& nomearq);
    void RecadastramentoMirantel(const std::string& nomearq);
    void RecadastramentoSolvenda(const std::string& nomearq);
    void RecadastramentoRavinela(const std::string& nomearq);
    void RecadastramentoTavoreli(const std::string& nomearq);
    void IncluiCPFCNPJBravela(const std::string& nomearq);
    void IncluiCPFCNPJBravela1(const std::string& nomearq);

    // Writes one row of property change history, on a statement object of its own.
    void Grava_IPHisAlteracao(const std::string& empresa, const std::string& usuario,
                              const std::string& codiptu, const std::string& datahora,
                              const std::string& _campo, const Variante& _novo, const Variante& _velho);

    // What the routines share: the workbook, the walk over its rows, messages and transactions.
    planilha::Planilha AbrePlanilha(const std::string& nomearq);
    // Walks the rows the routine declares, first to last (or the slice the run was asked for).
    // Each row starts with its number in Label1, repainted at once, and is one unit of work (see
    // Execucao): the body's return value says what became of it.
    // A routine that looks something up in each row may say what it reads ahead of its rows
    // (ReadAheadDeclaration): over the network its rows then find their answers already there.
    void PercorrePlanilha(const planilha::Planilha& planilha,
                          const std::function<Desfecho(LinhaPlanilha&)>& corpo,
                          const ReadAheadDeclaration* readAhead = nullptr);
    // What a routine does once before its rows (emptying a table it reloads): runs unless the run
    // resumes from a later row, whose earlier run already did it. It is one unit of work of its own.
    void AntesDasLinhas(const std::function<void()>& passo);
    // One item of a walk that is not over a workbook (the rows of a table), as a unit like a row.
    void ExecutaItem(int numero, const std::function<Desfecho()>& corpo);
    // Nothing to do for the current item, and why (the report says it): `return Ignora("...");`.
    Desfecho Ignora(std::string motivo);
    void ShowMessage(const std::string& texto);
    // The routine's own transaction (routines declared Transacao::Propria).
    void IniciaTransacao();
    void ConfirmaTransacao();
    // The run under way; routines reach it only through the helpers above.
    Execucao& execucao();

  private:
    ConfiguracaoForm configuracao_;
    Execucao* execucao_ = nullptr;
    RelatorioExecucao ultimoRelatorio_;
};

// The one instance, created by the program entry.
extern TFPrincipal* FPrincipal;

}  // namespace principal
