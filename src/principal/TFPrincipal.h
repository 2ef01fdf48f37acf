#pragma once

#include <filesystem>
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

    static ConfiguracaoForm carrega(const std::filesystem::path& arquivoIni);
    // The settings file: $CONVERSOR_CONFIG, else conversor.ini in the working folder.
    static std::filesystem::path arquivoPadrao();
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

    const ConfiguracaoForm& configuracao() const { return configuracao_; }
    void setConfiguracao(ConfiguracaoForm configuracao);

    // Routines (operations of the form).
    void UnificaCadastroDuplicados(const std::string& nomearq);

    // Writes one row of property change history, on a statement object of its own.
    void Grava_IPHisAlteracao(const std::string& empresa, const std::string& usuario,
                              const std::string& codiptu, const std::string& datahora,
                              const std::string& _campo, const Variante& _novo, const Variante& _velho);

  private:
    // What the routines share: the workbook, cells, messages and transactions of a run.
    planilha::Planilha AbrePlanilha(const std::string& nomearq);
    std::string Celula(const planilha::Planilha& planilha, std::string_view coluna, int linha);
    void ShowMessage(const std::string& texto);
    void IniciaTransacao();
    void ConfirmaTransacao();
    Execucao& execucao();

    ConfiguracaoForm configuracao_;
    Execucao* execucao_ = nullptr;
};

// The one instance, created by the program entry.
extern TFPrincipal* FPrincipal;

}  // namespace principal
