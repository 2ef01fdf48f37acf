/*
 * Loads the settings of a run and carries out routines on the form's connection and display.
 * Executa builds an Execucao on its own stack and publishes it through execucao_ while the routine
 * runs; the routine comes back in through helpers such as AbrePlanilha, PercorrePlanilha and
 * ShowMessage, which hand their work to that object. Outside a run, AbrePlanilha and ShowMessage
 * still work, while the helpers that go through execucao() throw std::logic_error. FormCreate
 * fills the shared descriptor TD that each run receives, so it belongs before the first Executa.
 */
#include "principal/TFPrincipal.h"

#include <fmt/format.h>

#include <cctype>
#include <cstdlib>

#include "banco/DatabaseError.h"
#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"
#include "planilha/Planilha.h"
#include "principal/Historico.h"
#include "principal/ReadAheadWindow.h"

namespace principal {

banco::TTransactionDesc TD;
TFPrincipal* FPrincipal = nullptr;

ConfiguracaoForm ConfiguracaoForm::carrega(const std::filesystem::path& arquivoIni) {
    // The sections the connection's reader must accept though it does not use them. A key read
    // below has to be listed here too, or a file that sets it is refused as having an unknown key.
    static const std::vector<banco::IniSection> kOutrasSecoes{{"form", {"workbook"}},
                                                              {"history", {"keep", "runs"}}};
    const auto ini = banco::IniFile::read(arquivoIni);
    ConfiguracaoForm configuracao;
    configuracao.arquivo = arquivoIni;
    configuracao.conexao = banco::ConnectionSettings::fromIni(ini, kOutrasSecoes);
    if (const auto* planilha = ini.find("form", "workbook")) configuracao.planilhaBotao = planilha->value;
    if (const auto* guarda = ini.find("history", "keep")) {
        // Either word is accepted in any letter case; a file without the key keeps the default,
        // which is to save the runs.
        const bool sim = funcoes::SameTextIgnoringCase(guarda->value, "yes");
        if (!sim && !funcoes::SameTextIgnoringCase(guarda->value, "no"))
            throw banco::SettingsError(ini.where(*guarda) + ": keep deve ser yes ou no");
        configuracao.guardaExecucoes = sim;
    }
    if (const auto* quantas = ini.find("history", "runs")) {
        constexpr std::size_t kMaximo = 100000;
        const std::string& texto = quantas->value;
        // Six digits at most keep std::stoul from throwing. Text that is empty, signed or longer
        // becomes 0 and fails the range check below: "-5" and "1000000" both end as 0, while
        // "100001" is converted and then exceeds kMaximo.
        const bool digitos =
            !texto.empty() && texto.size() <= 6 && texto.find_first_not_of("0123456789") == std::string::npos;
        const std::size_t valor = digitos ? std::stoul(texto) : 0;
        if (valor < 1 || valor > kMaximo)
            throw banco::SettingsError(ini.where(*quantas) + ": runs deve ser um número inteiro de 1 a " +
                                       std::to_string(kMaximo) + " (as execuções guardadas em execucoes)");
        configuracao.execucoesMantidas = valor;
    }
    return configuracao;
}

bool ConfiguracaoForm::indicadoPeloAmbiente() {
    const char* doAmbiente = std::getenv("CONVERSOR_CONFIG");
    // A variable that is set but empty counts as not set.
    return doAmbiente && *doAmbiente;
}

std::filesystem::path ConfiguracaoForm::arquivoPadrao() {
    if (indicadoPeloAmbiente()) return std::getenv("CONVERSOR_CONFIG");
    // Made absolute now, so a later change of the working folder does not alter which file is
    // meant.
    return std::filesystem::absolute("conversor.ini");
}

ConfiguracaoForm ConfiguracaoForm::carregaPadrao(const std::filesystem::path& arquivoIndicado) {
    if (!arquivoIndicado.empty()) return carrega(arquivoIndicado);
    const auto arquivo = arquivoPadrao();
    if (indicadoPeloAmbiente()) {
        // A file someone named must be read; only the conventional one may be absent.
        try {
            return carrega(arquivo);
        } catch (const banco::SettingsError& erro) {
            throw banco::SettingsError(std::string(erro.what()) + " (indicado por CONVERSOR_CONFIG)");
        }
    }
    return carregaSeExistir(arquivo);
}

ConfiguracaoForm ConfiguracaoForm::carregaSeExistir(const std::filesystem::path& arquivoIni) {
    // symlink_status looks at the link itself. Following it would make a dangling link seem
    // absent, and the run would go on with the built-in defaults instead of reporting the error.
    if (std::filesystem::exists(std::filesystem::symlink_status(arquivoIni))) return carrega(arquivoIni);
    return {};
}

// Members are initialised in the order the class declares them, not the order written here.
// Conexao comes before the queries that take it, and configuracao_ comes last, so the connection's
// settings are read before the parameter is moved from.
TFPrincipal::TFPrincipal(Display& display, ConfiguracaoForm configuracao)
    : display(display),
      Label1(display, "Label1", "0"),
      Label2(display, "Label2", "0"),
      Label3(display, "Label3", "DE"),
      Label4(display, "Label4", "0"),
      Label5(display, "Label5", "0"),
      ListBox1(display, "ListBox1"),
      Conexao(configuracao.conexao),
      QVerifica(Conexao),
      QAuxiliar(Conexao),
      cdsDestino(Conexao),
      configuracao_(std::move(configuracao)) {}

void TFPrincipal::FormCreate() {
    // The connection stays closed until the first statement of the first routine.
    TD.TransactionID = 1;
    TD.IsolationLevel = banco::Isolamento::ReadCommitted;
}

void TFPrincipal::Button1Click() {
    // The name must match the one the routine registers in the catalogue, because the lookup's
    // result is dereferenced directly.
    Executa(*encontraRotina("UnificaCadastroDuplicados"), configuracao_.planilhaBotao);
}

void TFPrincipal::setConfiguracao(ConfiguracaoForm configuracao) {
    configuracao_ = std::move(configuracao);
    // Taken from the member, since the parameter has already been moved from.
    Conexao.setSettings(configuracao_.conexao);
}

ResumoExecucao TFPrincipal::Executa(const Rotina& rotina, const std::string& nomearq, bool simulacao) {
    OpcoesExecucao opcoes;
    opcoes.simulacao = simulacao;
    return Executa(rotina, nomearq, opcoes);
}

// An error raised by the routine does not reach the caller: it is shown on the display, and the
// returned summary tells how the run ended. execucao_ points at a local object, so both ways out
// must clear it before returning.
ResumoExecucao TFPrincipal::Executa(const Rotina& rotina, const std::string& nomearq,
                                    const OpcoesExecucao& opcoes) {
    Execucao execucao(rotina, Conexao, TD, display, ListBox1, opcoes);
    execucao_ = &execucao;
    try {
        // Checked inside the try, so that an unavailable routine is reported like any other
        // failure, but before the run is started.
        if (!rotina.disponivel())
            throw std::runtime_error(
                fmt::format("A rotina {} ainda não está disponível nesta versão", rotina.nome));
        execucao.inicia();
        if (rotina.comPlanilha) {
            rotina.comPlanilha(*this, nomearq);
        } else {
            rotina.semPlanilha(*this);
        }
        // Also inside the try: writes may still be waiting in a batch, and an error that surfaces
        // while the run closes is handled as a failure of the run.
        execucao.conclui();
    } catch (...) {
        const std::string mensagem = execucao.falhou(std::current_exception());
        QVerifica.close();
        QAuxiliar.close();
        cdsDestino.close();
        execucao_ = nullptr;
        // The run is detached and its report kept before the error is shown, so UltimoRelatorio
        // already describes this run while the message is on screen.
        ultimoRelatorio_ = execucao.entregaRelatorio();
        // Label1 stays at the row where the error happened, though the error surfaced later (with
        // the batch that carried that row's writes).
        const int linha = execucao.resumo().ultimaLinha;
        // For example, if the label has reached 12 when an error of row 9 surfaces, it goes back
        // to 9. Routines that read no workbook keep their label as it is.
        if (rotina.lePlanilha() && linha > 0 && Label1.Caption() != std::to_string(linha)) {
            Label1.setCaption(std::to_string(linha));
            Label1.Repaint();
        }
        display.showError(mensagem);
        return execucao.resumo();
    }
    execucao_ = nullptr;
    ultimoRelatorio_ = execucao.entregaRelatorio();
    return execucao.resumo();
}

Execucao& TFPrincipal::execucao() {
    if (!execucao_) throw std::logic_error("routines run through TFPrincipal::Executa");
    return *execucao_;
}

planilha::Planilha TFPrincipal::AbrePlanilha(const std::string& nomearq) {
    // During a run the workbook is opened with the cut derived from the routine's declaration;
    // without one there is no routine to derive it from.
    auto planilha = execucao_ ? planilha::Planilha::open(nomearq, recorteDaPlanilha(execucao_->rotina()))
                              : planilha::Planilha::open(nomearq);
    if (execucao_) execucao_->planilhaAberta(nomearq, static_cast<int>(planilha.lastRow()));
    return planilha;
}

void TFPrincipal::PercorrePlanilha(const planilha::Planilha& planilha,
                                   const std::function<Desfecho(LinhaPlanilha&)>& corpo,
                                   const ReadAheadDeclaration* readAhead) {
    auto& execucao = this->execucao();
    const Linhas linhas = execucao.percurso();
    // The answers read ahead serve this walk only.
    const bool readsAhead = readAhead && Conexao.readsAhead();
    // Withdraws the declared queries when the walk ends, also when a row throws. It is set up
    // before the declaration is made, and holds null when nothing is read ahead.
    struct FimDaLeitura {
        banco::ReadAhead* leitura;
        ~FimDaLeitura() {
            if (leitura) leitura->declare({});
        }
    } fim{readsAhead ? &Conexao.readAhead() : nullptr};
    if (readsAhead) Conexao.readAhead().declare(readAhead->consultas);
    // One before the first row, so that the first pass opens a window.
    int fimDaJanela = linhas.primeira - 1;
    for (int r = linhas.primeira; r <= linhas.ultima; ++r) {
        if (readsAhead && r > fimDaJanela) {
            // The last window is cut at the end of the walk. If kLinhasPorJanela were 10, rows 1
            // to 25 would be read as 1 to 10, 11 to 20 and 21 to 25.
            fimDaJanela = std::min(linhas.ultima, r + kLinhasPorJanela - 1);
            // Done before the row's unit of work begins, since the answers serve the whole window
            // and not this row alone.
            execucao.readAhead(*readAhead, planilha, r, fimDaJanela);
        }
        execucao.unidade(r, /*linhaDaPlanilha=*/true, [&] {
            Label1.setCaption(std::to_string(r));
            Label1.Repaint();
            // Lives for this one call; the body must not keep a reference to it for later rows.
            LinhaPlanilha linha(*this, execucao, planilha, r);
            return corpo(linha);
        });
    }
}

void TFPrincipal::AntesDasLinhas(const std::function<void()>& passo) { execucao().antesDasLinhas(passo); }

void TFPrincipal::ExecutaItem(int numero, const std::function<Desfecho()>& corpo) {
    execucao().unidade(numero, /*linhaDaPlanilha=*/false, corpo);
}

Desfecho TFPrincipal::Ignora(std::string motivo) {
    execucao().ignorada(std::move(motivo));
    return Desfecho::Ignorada;
}

void TFPrincipal::ShowMessage(const std::string& texto) {
    if (execucao_) {
        execucao_->antesDeMensagem();  // what the rows did is committed before the box shows
        execucao_->mensagemMostrada(texto);
    }
    // The wait is measured and handed to the run so that the user's time at the box can be told
    // apart from the run's own. The steady clock is not affected by changes to the system time.
    const auto mostrada = std::chrono::steady_clock::now();
    display.showMessage(texto);
    if (execucao_) execucao_->mensagemRespondida(std::chrono::steady_clock::now() - mostrada);
}

void TFPrincipal::IniciaTransacao() { execucao().iniciaTransacaoPropria(); }

void TFPrincipal::ConfirmaTransacao() { execucao().confirmaTransacaoPropria(); }

namespace {

// Null gives an empty text, and an amount is written with the connection's decimal separator.
std::string textoDaVariante(const Variante& valor, char separadorDecimal) {
    if (const auto* texto = std::get_if<std::string>(&valor)) return *texto;
    if (const auto* quantia = std::get_if<funcoes::Amount>(&valor))
        return quantia->toString(separadorDecimal);
    return {};
}

}  // namespace

void TFPrincipal::Grava_IPHisAlteracao(const std::string& empresa, const std::string& usuario,
                                       const std::string& codiptu, const std::string& datahora,
                                       const std::string& _campo, const Variante& _novo,
                                       const Variante& _velho) {
    using funcoes::TiraApostrofo;
    using funcoes::TrocaPorEspaco;
    const char separador = Conexao.regional.decimalSeparator;
    // Backticks and double quotes are replaced here, once, because each value is used twice below:
    // in the note and in its own column. Apostrophes are handled at each use.
    const std::string velho = TrocaPorEspaco(TrocaPorEspaco(textoDaVariante(_velho, separador), "`"), "\"");
    const std::string novo = TrocaPorEspaco(TrocaPorEspaco(textoDaVariante(_novo, separador), "`"), "\"");

    // A statement object of its own, for this call alone.
    banco::Query consulta(Conexao);
    // The note carries both values at full length, while the separate columns take at most 100
    // characters of each. Its parts are divided by a carriage return alone.
    const std::string observacao =
        "Campo Alterado = " + _campo + "\r" + "Valor Antigo = " + TiraApostrofo(velho) + "\r" +
        "Valor Novo = " + TiraApostrofo(novo) + "\r" + "Usuário que Alterou = " + usuario + "\r" +
        "Data da Alteração = " + datahora;
    std::vector<banco::Param> valores;
    try {
        // The company and the timestamp arrive as text and their conversion can fail, which is why
        // the list is built inside the try.
        valores = {funcoes::parseInteger(empresa),         codiptu,
                   utf8::left(TiraApostrofo(_campo), 100), utf8::left(TiraApostrofo(velho), 100),
                   utf8::left(TiraApostrofo(novo), 100),   usuario,
                   banco::parseTimestamp(datahora),        observacao};
    } catch (...) {
        // The key is drawn before the values are taken: a value that stops the insert still uses one.
        consulta.open(std::string(kChaveDoHistorico), {});
        consulta.close();
        throw;
    }
    // The key drawn from the generator and the row that takes it may wait in the batch together.
    consulta.executeWithDrawnKey(std::string(kChaveDoHistorico), std::string(kIncluiHistorico), valores);
}

}  // namespace principal
