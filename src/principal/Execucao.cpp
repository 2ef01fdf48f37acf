#include "principal/Execucao.h"

#include <Versao.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"
#include "planilha/Planilha.h"
#include "platform/Interrupt.h"
#include "principal/Celula.h"
#include "principal/Diario.h"
#include "principal/Display.h"

namespace principal {

namespace {

// The cell of the failing unit whose converted value the database refused (a measure too large for
// its column): the first cell read before the failing write was issued whose text, converted as the
// routines convert it (amount, integer, decimal), is one of that write's values.
const std::pair<std::string, std::string>* celulaDoValorEnviado(
    const banco::DatabaseError& erro, const std::vector<std::pair<std::string, std::string>>& celulas,
    const std::vector<std::uint64_t>& escritaAoLer) {
    if (erro.failedWrite() == 0 || erro.failedValues().empty() || !Celula::ehErroDeConversao(erro))
        return nullptr;
    const auto& valores = erro.failedValues();
    const auto enviado = [&](const std::string& texto) {
        return std::find(valores.begin(), valores.end(), texto) != valores.end();
    };
    for (std::size_t i = 0; i < celulas.size(); ++i) {
        if (i < escritaAoLer.size() && escritaAoLer[i] >= erro.failedWrite()) continue;
        const Celula celula(celulas[i].first, celulas[i].second);
        if (celula.vazia()) continue;
        const auto convertido = [&](auto&& conversao) {
            try {
                return enviado(conversao());
            } catch (const std::exception&) {
                return false;
            }
        };
        if (convertido([&] { return banco::valueText(celula.quantia()); }) ||
            convertido([&] { return banco::valueText(celula.inteiro()); }) ||
            convertido([&] { return banco::valueText(celula.decimal()); }))
            return &celulas[i];
    }
    return nullptr;
}

std::string motivoTransacaoPropria(const Rotina& rotina) {
    return fmt::format(
        "A rotina {} grava tudo ou nada, em uma transação só: uma execução que parou não gravou linha "
        "alguma, e por isso ela não é retomada de uma linha; execute-a de novo desde o início",
        rotina.nome);
}

std::string motivoNaoRetomavel(const Rotina& rotina) {
    return fmt::format("A rotina {} não pode ser retomada de uma linha: {}", rotina.nome,
                       rotina.naoRetomavel);
}

// A routine that cannot resume cannot write a slice that ends early either: the rest could never
// be written after it. A dry run may stop anywhere.
std::string motivoFatiaSemRetomada(const Rotina& rotina, int ateLinha) {
    const std::string porque = rotina.transacao == Transacao::Propria
                                   ? std::string("ela grava tudo ou nada, em uma transação só")
                                   : std::string(rotina.naoRetomavel);
    return fmt::format(
        "A rotina {} não pode gravar só até a linha {}: o resto não poderia ser gravado depois, porque {}; "
        "uma simulação pode parar em qualquer linha",
        rotina.nome, ateLinha, porque);
}

namespace {

// A stop's message quotes the cell the row read: a long text (a cell holds up to 32767 characters)
// is cut to its start and its length, wherever the message holds it (trimmed, too).
std::string cortaCelulasLongas(std::string mensagem,
                               const std::vector<std::pair<std::string, std::string>>& celulas) {
    constexpr std::size_t kCitado = 100;
    for (const auto& [endereco, conteudo] : celulas) {
        if (utf8::length(conteudo) <= kCitado) continue;
        const std::string cortado =
            fmt::format("{}... ({} caracteres)", utf8::left(conteudo, kCitado), utf8::length(conteudo));
        const auto inicio = conteudo.find_first_not_of(" \t\r\n");
        const auto fim = conteudo.find_last_not_of(" \t\r\n");
        const std::string aparado =
            inicio == std::string::npos ? std::string() : conteudo.substr(inicio, fim - inicio + 1);
        for (const std::string* longo : {&conteudo, &aparado}) {
            if (longo->size() <= kCitado) continue;
            for (auto onde = mensagem.find(*longo); onde != std::string::npos;
                 onde = mensagem.find(*longo, onde + cortado.size()))
                mensagem.replace(onde, longo->size(), cortado);
        }
    }
    return mensagem;
}

// After the conversion's own words, what a valid value looks like, in Portuguese.
std::string exemploDeValorValido(const std::string& mensagem) {
    if (mensagem.ends_with("is not a valid integer value"))
        return ": o valor deve ser um número inteiro, como 42";
    if (mensagem.ends_with("is not a valid floating point value"))
        return ": o valor deve ser um número, como 95,5, sem ponto de milhar";
    if (mensagem.ends_with("is not a valid date and time"))
        return ": o valor deve ser uma data com hora, como 31/12/2024 14:30:00";
    if (mensagem.ends_with("is not a valid date")) return ": o valor deve ser uma data, como 31/12/2024";
    return {};
}

}  // namespace

bool percorrePlanilha(const Rotina& rotina) { return rotina.lePlanilha() && rotina.linhas.total() > 0; }

// The cells of a unit, each address once, in the order they were first read.
void anotaCelulas(RegistroLinha& registro, const std::vector<std::pair<std::string, std::string>>& celulas,
                  const std::vector<std::uint64_t>& escritaAoLer) {
    registro.celulas.clear();
    registro.escritaAoLer.clear();
    for (std::size_t i = 0; i < celulas.size(); ++i) {
        bool repetida = false;
        for (const auto& vista : registro.celulas) repetida = repetida || vista.first == celulas[i].first;
        if (repetida) continue;
        registro.celulas.push_back(celulas[i]);
        registro.escritaAoLer.push_back(escritaAoLer[i]);
    }
}

bool semConteudo(const RegistroLinha& registro) {
    return std::all_of(registro.celulas.begin(), registro.celulas.end(),
                       [](const auto& celula) { return funcoes::Trim(celula.second).empty(); });
}

// A row's body says only whether it applied, listed or ignored the row; the rest is the run's to tell.
Situacao situacaoDoDesfecho(Desfecho desfecho) {
    switch (desfecho) {
        case Situacao::Aplicada:
        case Situacao::Listada:
        case Situacao::Ignorada:
            return desfecho;
        default:
            break;
    }
    throw std::logic_error("a row's body answers Aplicada, Listada or Ignorada");
}

// What the routine declares it does before its rows, in its own first words (up to the first
// aside), for the stop message and the report.
std::string passoDeclarado(const Rotina& rotina) {
    if (rotina.antesDasLinhas.empty()) return "o passo antes das linhas";
    const std::string& texto = rotina.antesDasLinhas.front();
    return texto.substr(0, std::min(texto.find(" ("), texto.find(", ")));
}

// A record of a row (or of the run) with nothing of a unit's own yet.
RegistroLinha registroSemUnidade(int numero, bool daPlanilha, Situacao situacao) {
    RegistroLinha registro;
    registro.numero = numero;
    registro.daPlanilha = daPlanilha;
    registro.situacao = situacao;
    return registro;
}

// The error's own message, for a row a dry run went on past.
std::string textoDoErro(const std::exception_ptr& erro) {
    try {
        std::rethrow_exception(erro);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "erro desconhecido";
}

constexpr std::string_view kPerdida = "a conexão caiu antes da confirmação; nada desta linha foi gravado";
constexpr std::string_view kIncerta =
    "a conexão caiu durante a confirmação e não se pôde saber se ela chegou ao banco: confira esta linha";

}  // namespace

std::string textoDoPedido(int pedido) {
    if (pedido == banco::kCancelamento) return "pelo botão Cancelar";
    return "pelo sinal " + platform::signalName(pedido);
}

std::string recusaDasLinhas(const Rotina& rotina, const OpcoesExecucao& opcoes) {
    if (opcoes.deLinha == 0 && opcoes.ateLinha == 0) return {};
    if (!percorrePlanilha(rotina))
        return fmt::format(
            "A rotina {} não percorre as linhas de uma planilha: não há linha de onde partir nem onde parar",
            rotina.nome);
    const Linhas linhas = rotina.linhas;
    for (const auto& [linha, qual] :
         {std::pair{opcoes.deLinha, "inicial"}, std::pair{opcoes.ateLinha, "final"}}) {
        if (linha != 0 && (linha < linhas.primeira || linha > linhas.ultima))
            return fmt::format("A linha {} {} está fora das linhas da rotina {} ({} a {})", qual, linha,
                               rotina.nome, linhas.primeira, linhas.ultima);
    }
    if (opcoes.deLinha != 0 && opcoes.ateLinha != 0 && opcoes.deLinha > opcoes.ateLinha)
        return fmt::format("A linha inicial {} vem depois da linha final {}", opcoes.deLinha,
                           opcoes.ateLinha);
    if (opcoes.deLinha > linhas.primeira) {
        if (rotina.transacao == Transacao::Propria) return motivoTransacaoPropria(rotina);
        if (!rotina.naoRetomavel.empty()) return motivoNaoRetomavel(rotina);
    }
    const bool retomavel = rotina.transacao != Transacao::Propria && rotina.naoRetomavel.empty();
    if (!retomavel && !opcoes.simulacao && opcoes.ateLinha != 0 && opcoes.ateLinha < linhas.ultima)
        return motivoFatiaSemRetomada(rotina, opcoes.ateLinha);
    return {};
}

Execucao::Execucao(const Rotina& rotina, banco::Conexao& conexao, const banco::TTransactionDesc& descritor,
                   Display& display, ListBox& lista, OpcoesExecucao opcoes)
    : rotina_(rotina),
      conexao_(conexao),
      unidades_(conexao.units()),
      descritor_(descritor),
      display_(display),
      lista_(lista),
      opcoes_(std::move(opcoes)),
      itensNoInicio_(lista.Items().size()),
      instrucoesNoInicio_(conexao.statementCount()) {
    resumo_.rotina = std::string(rotina.nome);
    resumo_.simulacao = opcoes_.simulacao;
    resumo_.tudoOuNada = rotina.transacao == Transacao::Propria;
    if (percorrePlanilha(rotina)) {
        resumo_.percurso = rotina.linhas;
        if (opcoes_.deLinha > 0) resumo_.percurso.primeira = opcoes_.deLinha;
        if (opcoes_.ateLinha > 0) resumo_.percurso.ultima = opcoes_.ateLinha;
    }
    proximaLinha_ = resumo_.percurso.primeira;
    relatorio_.rotina = resumo_.rotina;
    relatorio_.descricao = std::string(rotina.descricao);
    relatorio_.simulacao = opcoes_.simulacao;
    relatorio_.primeiraLinha = rotina.lePlanilha() ? rotina.linhas.primeira : 0;
    relatorio_.deLinha = resumo_.percurso.primeira;
    relatorio_.ateLinha = resumo_.percurso.ultima;
    relatorio_.versao = conversor::kVersao;
    // A column's name in a report's header: what it is for, up to the first comma or semicolon.
    for (const auto& coluna : rotina.colunas)
        relatorio_.nomesDasColunas.emplace_back(
            coluna.coluna, funcoes::Trim(coluna.uso.substr(0, coluna.uso.find_first_of(",;"))));
    relatorio_.banco = conexao.settings().describeDatabase();
    relatorio_.origemDoBanco = conexao.settings().databaseOrigin;
    // A row that waits for a record another connection holds says so with its progress: the row
    // whose statement waits, which may be an earlier row whose writes went with a later one's.
    conexao_.setLockWaitObserver([this](std::chrono::seconds esperou) {
        const auto* registro = registroDaUnidade(unidades_.unitBeingSent());
        if (registro && registro->numero > 0 && registro->numero != unidadeAtual_) {
            Progresso espera = progressoNaLinha(registro->numero);
            espera.chave = registro->chave;
            espera.esperaBloqueio = static_cast<int>(esperou.count());
            display_.progress(espera);
            return;
        }
        progresso(ultimaChave_, static_cast<int>(esperou.count()));
    });
    conexao_.setPedidoDeParada([this] { return pedidoDeParada(); });
    // The changes of every group are in the run's journal before its commit is sent.
    if (!opcoes_.diario.empty() && !opcoes_.simulacao) {
        diario_ = std::make_unique<Diario>(opcoes_.diario);
        banco::UnitsOfWork::CommitObserver observador;
        observador.before = [this](const std::vector<const banco::UnitOutcome*>& unidades) {
            std::vector<const banco::Mudanca*> mudancas;
            for (const auto* unidade : unidades)
                for (const auto& mudanca : unidade->mudancas) mudancas.push_back(&mudanca);
            diario_->grupo(mudancas);
        };
        observador.after = [this] { diario_->confirmado(); };
        unidades_.setCommitObserver(std::move(observador));
    }
}

Execucao::~Execucao() {
    unidades_.setCommitObserver({});
    conexao_.setLockWaitObserver(nullptr);
    conexao_.setPedidoDeParada(nullptr);
    unidades_.cancelTransactionOnDemand();
    if (iniciada_) unidades_.endRun();
}

int Execucao::pedidoDeParada() const {
    return opcoes_.pedidoDeParada ? opcoes_.pedidoDeParada() : platform::interruptSignal();
}

void Execucao::inicia() {
    if (std::string recusa = recusaDasLinhas(rotina_, opcoes_); !recusa.empty())
        throw std::runtime_error(recusa);
    iniciada_ = true;
    inicio_ = std::chrono::steady_clock::now();
    relatorio_.inicio = std::chrono::system_clock::now();
    itensNoInicio_ = lista_.Items().size();
    instrucoesNoInicio_ = conexao_.statementCount();
    unidades_.reset();
    // A dry run keeps everything in one transaction, rolled back at the end, and goes on past the
    // rows that fail.
    if (opcoes_.simulacao) {
        unidades_.keepGoingPastFailures();
        if (!conexao_.inTransaction()) conexao_.startTransaction(descritor_);
    }
}

void Execucao::emUnidade(RegistroLinha& registro, bool podeEsperar, const std::function<void()>& corpo) {
    // The group's transaction begins with the first statement of a unit that runs one (a dry
    // run's is open from the start).
    if (porLinha() && !unidades_.inTransaction()) unidades_.startTransactionOnDemand(descritor_);
    // A dry run undoes a failing unit alone, whatever the routine: each unit has its savepoint.
    registro.unidade =
        unidades_.begin(porLinha() || opcoes_.simulacao ? banco::UnitKind::Atomic : banco::UnitKind::Named);
    try {
        corpo();
        // A lost connection or an earlier unit's failure that the routine's code caught still
        // stops the run.
        if (const auto& perdida = unidades_.connectionLost()) std::rethrow_exception(perdida);
        // What the unit queued reaches the database now, or with the next units' batch.
        unidades_.end(podeEsperar);
        if (const auto& falha = unidades_.failure()) std::rethrow_exception(falha->error);
    } catch (...) {
        std::rethrow_exception(unidades_.undo(std::current_exception()));
    }
}

void Execucao::unidade(int numero, bool linhaDaPlanilha, const std::function<Desfecho()>& corpo) {
    if (unidades_.inUnit()) throw std::logic_error("a unit of work inside another");
    if (const int pedido = pedidoDeParada(); pedido != 0) {
        confirmaGrupoOuPara();
        throw ExecucaoInterrompida(pedido, mensagemDeInterrupcao(pedido, numero, false));
    }
    unidadeAtual_ = numero;
    resumo_.ultimaLinha = numero;
    celulas_.clear();
    escritaAoLer_.clear();
    escritasDeCelulas_.clear();
    mensagens_.clear();
    listadasDeOutras_.clear();
    motivo_.clear();
    ultimaChave_.clear();
    chaveDaUnidade_.clear();
    if (linhaDaPlanilha) {
        proximaLinha_ = numero + 1;
    } else {
        itensAvulsos_ = true;
    }
    progresso({});

    auto& registros = relatorio_.registros;
    const std::size_t indice = registros.size();
    registros.emplace_back();
    registros[indice].numero = numero;
    registros[indice].daPlanilha = linhaDaPlanilha;
    const std::size_t itensAntes = lista_.Items().size();
    const auto anotaOQueLeu = [&] {
        auto& registro = registros[indice];
        anotaCelulas(registro, celulas_, escritaAoLer_);
        registro.escritasDeCelulas = escritasDeCelulas_;
        registro.chave = chaveDaUnidade_;
    };

    Desfecho desfecho = Desfecho::Ignorada;
    try {
        emUnidade(registros[indice], true, [&] { desfecho = corpo(); });
    } catch (...) {
        anotaOQueLeu();
        if (!segueAposFalha(std::current_exception())) throw;
        // Undone alone: the record says why when the run ends (fechaRelatorio).
        registros[indice].situacao = Situacao::Falhou;
        superada_ = registros[indice].unidade;
        return;
    }
    anotaOQueLeu();
    auto& registro = registros[indice];
    registro.situacao = situacaoDoDesfecho(desfecho);
    std::vector<std::string> textos;
    for (std::size_t i = itensAntes; i < lista_.Items().size(); ++i)
        if (std::find(listadasDeOutras_.begin(), listadasDeOutras_.end(), i) == listadasDeOutras_.end())
            textos.push_back(lista_.Items()[i]);
    textos.insert(textos.end(), mensagens_.begin(), mensagens_.end());
    registro.mostrou = !textos.empty();
    if (desfecho == Desfecho::Ignorada) {
        // Every ignored row says why: the routine's own rule, or a row with nothing in it.
        if (motivo_.empty())
            motivo_ = !registro.celulas.empty() && semConteudo(registro) ? "linha vazia"
                                                                         : "nada a fazer nesta linha";
        textos.insert(textos.begin(), motivo_);
    }
    registro.mensagem = fmt::format("{}", fmt::join(textos, " | "));
    banco::GroupOutcome grupo;
    if (porLinha() && !opcoes_.simulacao && unidades_.commitIfDue(grupo) && !grupo)
        std::rethrow_exception(grupo.error);
}

void Execucao::readAhead(const ReadAheadDeclaration& declaration, const planilha::Planilha& planilha, int de,
                         int ate) {
    if (unidades_.inUnit()) throw std::logic_error("reading ahead inside a unit of work");
    conexao_.flush();
    ReadAheadWindow janela(conexao_.readAhead(), planilha, conexao_.regional, de, ate);
    declaration.pede(janela);
    conexao_.readAhead().fetch();
}

void Execucao::antesDasLinhas(const std::function<void()>& passo) {
    if (unidades_.inUnit()) throw std::logic_error("AntesDasLinhas inside a unit of work");
    if (retoma()) return;  // the run being resumed did it
    resumo_.antesDasLinhas.executado = true;
    resumo_.antesDasLinhas.descricao = passoDeclarado(rotina_);
    auto& registros = relatorio_.registros;
    const std::size_t indice = registros.size();
    registros.emplace_back();
    registros[indice].antesDasLinhas = true;
    registros[indice].situacao = Situacao::Aplicada;
    registros[indice].mensagem = "antes das linhas: " + resumo_.antesDasLinhas.descricao;
    // Its statements go at once: the rows that follow may read what it did.
    emUnidade(registros[indice], false, passo);
    banco::GroupOutcome grupo;
    if (porLinha() && !opcoes_.simulacao && unidades_.commitIfDue(grupo) && !grupo)
        std::rethrow_exception(grupo.error);
}

banco::GroupOutcome Execucao::confirmaGrupo() {
    if (!porLinha() || opcoes_.simulacao) return {};
    return unidades_.commitGroup();
}

void Execucao::confirmaGrupoOuPara() {
    if (const auto grupo = confirmaGrupo(); !grupo) std::rethrow_exception(grupo.error);
}

// The record of the last unit committed with every unit before it settled, or the last before it
// with a row: records come in the order of their units.
int Execucao::ultimaConfirmada() const {
    const std::uint64_t unidade = unidades_.lastCommitted();
    if (unidade == confirmada_.first) return confirmada_.second;
    int numero = 0;
    for (auto it = relatorio_.registros.rbegin(); it != relatorio_.registros.rend(); ++it) {
        if (it->unidade == 0 || it->unidade > unidade || it->numero == 0) continue;
        numero = it->numero;
        break;
    }
    confirmada_ = {unidade, numero};
    return numero;
}

void Execucao::antesDeMensagem() {
    confirmaGrupoOuPara();
    progresso(ultimaChave_, 0);
}

void Execucao::mensagemRespondida(std::chrono::steady_clock::duration esperou) {
    mensagensNaTela_ += esperou;
}

void Execucao::iniciaTransacaoPropria() {
    if (rotina_.transacao != Transacao::Propria)
        throw std::logic_error(
            fmt::format("{} starts a transaction but is declared to commit row by row", rotina_.nome));
    transacaoPropriaAberta_ = true;
    if (!conexao_.inTransaction()) conexao_.startTransaction(descritor_);
}

void Execucao::confirmaTransacaoPropria() {
    if (!transacaoPropriaAberta_) return;
    transacaoPropriaAberta_ = false;
    // A dry run keeps its one transaction until the end, where it is rolled back.
    if (opcoes_.simulacao) return;
    // A transaction lost with the connection is not committed by a later one.
    if (const auto& perdida = unidades_.connectionLost()) std::rethrow_exception(perdida);
    if (conexao_.inTransaction()) conexao_.commit();
}

std::uint64_t Execucao::ultimaEscrita() const { return unidades_.lastWriteTicket(); }

void Execucao::escritasDaCelula(std::uint64_t depoisDe, const std::string& endereco,
                                const std::string& texto) {
    const std::uint64_t ultima = unidades_.lastWriteTicket();
    if (ultima > depoisDe) escritasDeCelulas_.push_back({depoisDe + 1, ultima, endereco, texto});
}

void Execucao::celulaLida(const std::string& endereco, const std::string& texto) {
    celulas_.emplace_back(endereco, texto);
    escritaAoLer_.push_back(unidades_.lastWriteTicket());
}

void Execucao::chaveMostrada(const std::string& chave) {
    if (chaveDaUnidade_.empty()) chaveDaUnidade_ = chave;
    progresso(chave);
}

void Execucao::ignorada(std::string motivo) { motivo_ = std::move(motivo); }

std::function<void(std::string)> Execucao::listaDepois() {
    if (!unidades_.inUnit() || relatorio_.registros.empty())
        throw std::logic_error("listaDepois outside a unit of work");
    const std::uint64_t unidade = relatorio_.registros.back().unidade;
    return [this, unidade](std::string texto) {
        for (auto it = relatorio_.registros.rbegin(); it != relatorio_.registros.rend(); ++it) {
            if (it->unidade != unidade) continue;
            it->situacao = Situacao::Listada;
            it->mensagem = it->mensagem.empty() ? texto : it->mensagem + " | " + texto;
            it->mostrou = true;
            break;
        }
        if (unidades_.inUnit()) listadasDeOutras_.push_back(lista_.Items().size());
        lista_.Add(std::move(texto));
    };
}

void Execucao::mensagemMostrada(const std::string& texto) {
    if (unidades_.inUnit()) mensagens_.push_back(texto);
}

void Execucao::planilhaAberta(const std::filesystem::path& caminho, int ultimaLinhaUsada) {
    relatorio_.planilha = caminho;
    std::error_code erro;
    relatorio_.planilhaGravadaEm = std::filesystem::last_write_time(caminho, erro);
    const Linhas percurso = resumo_.percurso;
    if (percurso.total() > 0)
        resumo_.ultimaLinhaUsada = std::clamp(ultimaLinhaUsada, percurso.primeira - 1, percurso.ultima);
}

void Execucao::progresso(const std::string& chave, int esperaBloqueio) {
    ultimaChave_ = chave;
    Progresso progresso = progressoNaLinha(unidadeAtual_);
    progresso.chave = chave;
    progresso.esperaBloqueio = esperaBloqueio;
    display_.progress(progresso);
}

Progresso Execucao::progressoNaLinha(int linha) const {
    Progresso progresso;
    progresso.linha = linha;
    progresso.primeira = resumo_.percurso.primeira;
    progresso.ultima = resumo_.percurso.ultima;
    progresso.ultimaUsada = resumo_.ultimaLinhaUsada;
    progresso.confirmada = ultimaConfirmada();
    return progresso;
}

std::uint64_t Execucao::unidadeDaParada() const {
    if (const auto& falha = unidades_.failure()) return falha->tag;
    // A unit a dry run went on past did not stop it.
    const std::uint64_t ultima = unidades_.lastFailed();
    return ultima == superada_ ? 0 : ultima;
}

bool Execucao::segueAposFalha(const std::exception_ptr& erro) const {
    // Nothing after a lost transaction, or a failure kept for the run, would mean anything.
    if (!opcoes_.simulacao || !conexao_.inTransaction() || unidades_.connectionLost() || unidades_.failure())
        return false;
    try {
        std::rethrow_exception(erro);
    } catch (const ExecucaoInterrompida&) {
        return false;
    } catch (const banco::ConnectionLost&) {
        return false;
    } catch (const banco::LockWaitEnded&) {
        // Its batch was dropped with it: the rows that waited in it cannot be told apart.
        return false;
    } catch (const std::logic_error&) {
        return false;
    } catch (const planilha::WorkbookError&) {
        // The workbook itself cannot be read as the routine reads it.
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (...) {
    }
    return true;
}

const RegistroLinha* Execucao::registroDaUnidade(std::uint64_t unidade) const {
    if (unidade == 0) return nullptr;
    // Records are added in the order of their units; only records without a unit come after them.
    for (auto it = relatorio_.registros.rbegin(); it != relatorio_.registros.rend(); ++it)
        if (it->unidade == unidade) return &*it;
    return nullptr;
}

// The rows whose work went with the connection before it was committed, for the stop message.
std::string Execucao::linhasPerdidas() const {
    if (opcoes_.simulacao) return {};  // it would have kept nothing anyway
    int primeira = 0, ultima = 0;
    for (const auto& registro : relatorio_.registros) {
        const auto* desfecho = unidades_.outcome(registro.unidade);
        if (!desfecho || desfecho->state != banco::UnitState::Lost || registro.unidade == unidadeDaParada() ||
            registro.numero == 0)
            continue;
        if (primeira == 0) primeira = registro.numero;
        ultima = registro.numero;
    }
    if (primeira == 0) return {};
    const char* oQue = relatorio_.primeiraLinha > 0 ? "linhas" : "itens";
    if (primeira == ultima)
        return fmt::format("\nNão confirmada, e por isso perdida: {} {}",
                           relatorio_.primeiraLinha > 0 ? "linha" : "item", primeira);
    return fmt::format("\nNão confirmadas, e por isso perdidas: {} {} a {}", oQue, primeira, ultima);
}

std::string Execucao::linhasDasUnidades(std::uint64_t primeira, std::uint64_t ultima) const {
    int de = 0, ate = 0;
    for (const auto& registro : relatorio_.registros) {
        if (registro.unidade < primeira || registro.unidade > ultima || registro.numero == 0) continue;
        if (de == 0) de = registro.numero;
        ate = registro.numero;
    }
    const bool linhas = relatorio_.primeiraLinha > 0;
    if (de == 0) return linhas ? "as linhas da última confirmação" : "os itens da última confirmação";
    if (de == ate) return fmt::format("{} {}", linhas ? "a linha" : "o item", de);
    return fmt::format("{} {} a {}", linhas ? "as linhas" : "os itens", de, ate);
}

// What the commit that was on its way when the connection went was found to have done.
std::string Execucao::oQueAConfirmacaoFez() const {
    const auto& achado = unidades_.commitFoundOut();
    switch (achado.commit) {
        case banco::ConnectionLost::Commit::Done:
            return fmt::format(
                "\nA confirmação chegou ao banco antes de a conexão cair (consultado ao conectar de novo): "
                "{} "
                "{} gravada{}",
                linhasDasUnidades(achado.first, achado.last), achado.first == achado.last ? "está" : "estão",
                achado.first == achado.last ? "" : "s");
        case banco::ConnectionLost::Commit::Undone:
            return "\nA confirmação não chegou ao banco (consultado ao conectar de novo): ela foi desfeita";
        case banco::ConnectionLost::Commit::Unknown:
            return fmt::format(
                "\nNão foi possível saber se a confirmação chegou ao banco, que não pôde ser consultado de "
                "novo: "
                "não se sabe se {} {} gravada{}",
                linhasDasUnidades(achado.first, achado.last), achado.first == achado.last ? "foi" : "foram",
                achado.first == achado.last ? "" : "s");
        case banco::ConnectionLost::Commit::None:
            break;
    }
    return {};
}

// What stays of the run in the database, for the message of a stop.
std::string Execucao::oQueFoiGravado() const {
    if (opcoes_.simulacao) return "simulação: nada foi gravado";
    if (rotina_.transacao == Transacao::Propria)
        return "a rotina roda em uma transação só, desfeita por inteiro: nada foi gravado";
    std::string texto;
    if (const int confirmada = ultimaConfirmada(); confirmada > 0) {
        texto = fmt::format("as linhas até a {} foram processadas e gravadas", confirmada);
    } else {
        texto = "nenhuma linha foi gravada";
    }
    if (const auto* passo = [&]() -> const RegistroLinha* {
            for (const auto& registro : relatorio_.registros)
                if (registro.antesDasLinhas) return &registro;
            return nullptr;
        }()) {
        const auto* desfecho = unidades_.outcome(passo->unidade);
        if (desfecho && desfecho->state == banco::UnitState::Committed) {
            if (ultimaConfirmada() == 0) texto = "nenhuma linha da planilha foi gravada";
            texto += fmt::format("; antes das linhas: {} ({} linhas alteradas, gravado)",
                                 resumo_.antesDasLinhas.descricao, desfecho->changedRows());
        }
    }
    return texto;
}

// Says that the run was stopped from outside, at which row, and what of its work stays (the
// units committed: call it after the group of finished units is committed).
std::string Execucao::mensagemDeInterrupcao(int pedido, int linha, bool esperandoBloqueio) const {
    std::string texto = "Execução interrompida " + textoDoPedido(pedido);
    if (esperandoBloqueio) {
        texto += fmt::format(
            " na linha {}, que esperava por um registro bloqueado por outra conexão; "
            "nada dessa linha foi gravado",
            linha);
    } else {
        texto += fmt::format(" antes da linha {}", linha);
    }
    return texto + "; " + oQueFoiGravado();
}

void Execucao::conclui() {
    // A connection lost outside the rows, whose error the routine's code caught, still stops the run.
    if (const auto& perdida = unidades_.connectionLost()) std::rethrow_exception(perdida);
    confirmaGrupoOuPara();
    unidades_.cancelTransactionOnDemand();
    if (transacaoPropriaAberta_) {
        // Nothing of it may be committed later by another run.
        throw std::logic_error(
            fmt::format("A rotina {} terminou com a sua transação ainda aberta; tudo o que ela fez nessa "
                        "transação foi desfeito",
                        rotina_.nome));
    }
    if (opcoes_.simulacao && conexao_.inTransaction()) {
        // What waits for a batch is sent first, so that a dry run meets the errors a run would.
        conexao_.flush();
        conexao_.rollback();
    }
    resumo_.concluida = true;
    fechaRelatorio();
    calculaRetomada();
    // The last line of the progress says up to where the work is committed.
    Progresso final = progressoNaLinha(unidadeAtual_);
    final.final = true;
    display_.progress(final);
}

namespace {

// ", célula G3 ("texto")": a long text is shown by its start and its length, so that a message
// stays readable however long the cell.
std::string celulaNaMensagem(const std::string& endereco, const std::string& texto) {
    constexpr std::size_t kMostrados = 60;
    const std::size_t caracteres = utf8::length(texto);
    if (caracteres <= kMostrados) return fmt::format(", célula {} (\"{}\")", endereco, texto);
    return fmt::format(", célula {} (\"{}…\", {} caracteres)", endereco, utf8::left(texto, kMostrados),
                       caracteres);
}

}  // namespace

std::string Execucao::contexto(const std::exception_ptr& erro) const {
    return contexto(erro, registroDaUnidade(unidadeDaParada()));
}

std::string Execucao::contexto(const std::exception_ptr& erro, const RegistroLinha* registro) const {
    std::string texto = resumo_.rotina;
    // A connection lost outside any row (at the commit after the rows) belongs to no row.
    bool foraDasLinhas = false;
    try {
        std::rethrow_exception(erro);
    } catch (const banco::ConnectionLost&) {
        foraDasLinhas = !registro;
    } catch (...) {
    }
    if (registro && registro->antesDasLinhas) {
        texto += ": antes das linhas";
    } else if (const int linha = registro ? registro->numero : unidadeAtual_; linha > 0 && !foraDasLinhas) {
        texto += fmt::format(": Linha {}", linha);
    }
    const auto& celulas = registro ? registro->celulas : celulas_;
    const auto& escritaAoLer = registro ? registro->escritaAoLer : escritaAoLer_;
    const auto& escritasDeCelulas = registro ? registro->escritasDeCelulas : escritasDeCelulas_;
    try {
        std::rethrow_exception(erro);
    } catch (const ErroDeCelula& celula) {
        texto += celulaNaMensagem(celula.endereco(), celula.texto());
    } catch (const funcoes::CharacterOutsideCodePage& caractere) {
        // The value came from a cell of this row when one of them holds the character.
        for (const auto& [endereco, conteudo] : celulas) {
            if (conteudo.find(caractere.character()) != std::string::npos) {
                texto += celulaNaMensagem(endereco, conteudo);
                break;
            }
        }
    } catch (const banco::DatabaseError& erro) {
        const EscritasDeCelula* daCelula = nullptr;
        if (erro.failedWrite() != 0 && Celula::ehErroDeConversao(erro))
            for (const auto& escritas : escritasDeCelulas)
                if (escritas.primeira <= erro.failedWrite() && erro.failedWrite() <= escritas.ultima)
                    daCelula = &escritas;
        if (daCelula)
            texto += celulaNaMensagem(daCelula->endereco, daCelula->texto);
        else if (const auto* celula = celulaDoValorRecusado(erro, celulas, escritaAoLer))
            texto += celulaNaMensagem(celula->first, celula->second);
        else if (const auto* celula = celulaDoValorEnviado(erro, celulas, escritaAoLer))
            texto += celulaNaMensagem(celula->first, celula->second);
    } catch (...) {
    }
    return texto;
}

// The cell of the failing unit whose text the database refused: the text of a conversion error
// ("conversion error from string "abc""), or a text too long for its column ("expected length 10,
// actual 12"). Only the cells read before the failing write was issued count: a write waits in
// the batch while its row reads on. None when no cell of the unit matches.
const std::pair<std::string, std::string>* Execucao::celulaDoValorRecusado(
    const banco::DatabaseError& erro, const std::vector<std::pair<std::string, std::string>>& todas,
    const std::vector<std::uint64_t>& escritaAoLer) const {
    std::vector<const std::pair<std::string, std::string>*> celulas;
    for (std::size_t i = 0; i < todas.size(); ++i)
        if (erro.failedWrite() == 0 || i >= escritaAoLer.size() || escritaAoLer[i] < erro.failedWrite())
            celulas.push_back(&todas[i]);
    constexpr long kConvertError = 335544334;      // isc_convert_error
    constexpr long kStringTruncation = 335544914;  // isc_string_truncation
    const std::string mensagem = erro.what();
    if (erro.hasCode(kConvertError)) {
        const std::string_view marca = "from string \"";
        const auto inicio = mensagem.find(marca);
        const auto fim = mensagem.rfind('"');
        if (inicio == std::string::npos || fim <= inicio + marca.size() - 1) return nullptr;
        const std::string valor = mensagem.substr(inicio + marca.size(), fim - inicio - marca.size());
        for (const auto* celula : celulas)
            if (funcoes::Trim(celula->second) == funcoes::Trim(valor)) return celula;
        return nullptr;
    }
    if (erro.hasCode(kStringTruncation)) {
        const auto numeroApos = [&](std::string_view marca) -> std::size_t {
            const auto onde = mensagem.find(marca);
            if (onde == std::string::npos) return 0;
            return static_cast<std::size_t>(
                std::strtoull(mensagem.c_str() + onde + marca.size(), nullptr, 10));
        };
        const std::size_t esperado = numeroApos("expected length ");
        const std::size_t recebido = numeroApos("actual ");
        const std::pair<std::string, std::string>* maior = nullptr;
        for (const auto* celula : celulas) {
            const std::size_t tamanho = utf8::length(funcoes::Trim(celula->second));
            if (tamanho == recebido) return celula;
            if (!maior && esperado > 0 && tamanho > esperado) maior = celula;
        }
        return maior;
    }
    return nullptr;
}

std::string Execucao::falhou(const std::exception_ptr& recebido) {
    // The finished units stay (a failed unit was undone when it failed); nothing else of the failed
    // work stays open for a later commit to write. Committing sends the statements of the units
    // that waited past their end: when one of those fails, the run stops at its row instead, and
    // the units before it are committed.
    transacaoPropriaAberta_ = false;
    if (unidades_.inUnit()) unidades_.undo(recebido);
    try {
        confirmaGrupo();
    } catch (...) {
        // The commit itself failed: the transaction is rolled back below, its units undone.
    }
    const std::exception_ptr erro = unidades_.failure() ? unidades_.failure()->error : recebido;
    if (const auto* registro = registroDaUnidade(unidadeDaParada()); registro && registro->numero > 0)
        resumo_.ultimaLinha = registro->numero;

    std::string mensagem;
    bool esperavaBloqueio =
        false;  // asked to stop while the row waited for a record another connection holds
    try {
        std::rethrow_exception(erro);
    } catch (const ExecucaoInterrompida& interrupcao) {
        resumo_.sinal = interrupcao.pedido();
        mensagem = interrupcao.what();
    } catch (const banco::LockWaitInterrupted& interrupcao) {
        resumo_.sinal = interrupcao.pedido();
        esperavaBloqueio = true;
    } catch (const std::bad_alloc&) {
        mensagem = "memória insuficiente para continuar";
    } catch (const funcoes::ConversionError& e) {
        mensagem = e.what();
        mensagem += exemploDeValorValido(mensagem);
    } catch (const std::exception& e) {
        mensagem = e.what();
    } catch (...) {
        mensagem = "erro desconhecido";
    }
    unidades_.cancelTransactionOnDemand();
    // A row whose write waits to be refused alone is listed, when refused, as at once.
    if (!unidades_.connectionLost()) unidades_.sendRefusable();
    try {
        if (conexao_.inTransaction()) conexao_.rollback();
    } catch (...) {
    }
    // Said once the units before it are committed.
    if (esperavaBloqueio) mensagem = mensagemDeInterrupcao(resumo_.sinal, resumo_.ultimaLinha, true);
    resumo_.erro = resumo_.sinal != 0 ? resumo_.rotina + ": " + mensagem : contexto(erro) + ": " + mensagem;
    const RegistroLinha* daParada = registroDaUnidade(unidadeDaParada());
    resumo_.erro = cortaCelulasLongas(std::move(resumo_.erro), daParada ? daParada->celulas : celulas_);
    resumo_.erro += linhasPerdidas();
    resumo_.erro += oQueAConfirmacaoFez();
    fechaRelatorio();
    calculaRetomada();
    return resumo_.erro;
}

// Each record learns from its unit's outcome what became of it; the rows the run did not reach
// follow, and the report's counts are taken from the records.
void Execucao::fechaRelatorio() {
    resumo_.ultimaConfirmada = ultimaConfirmada();
    auto& registros = relatorio_.registros;
    const std::uint64_t parada = unidadeDaParada();
    bool paradaRegistrada = false;
    // The statements of the units after the one that stopped the run count as not run: a run that
    // learns of the failure later has run more of them (a resumed run runs them again).
    std::uint64_t descartadas = 0;
    for (auto& registro : registros) {
        const auto* desfecho = unidades_.outcome(registro.unidade);
        if (!desfecho) continue;
        registro.instrucoes = desfecho->statements;
        registro.linhasAlteradas = desfecho->changedRows();
        registro.mudancas = desfecho->mudancas;
        if (registro.chave.empty()) registro.chave = chaveDasMudancas(registro.mudancas);
        if (parada != 0 && registro.unidade > parada) {
            descartadas += desfecho->statements;
            // Undone with the unit that stopped the run, which came before it: a resumed run does it again.
            RegistroLinha naoAlcancada =
                registroSemUnidade(registro.numero, registro.daPlanilha, Situacao::NaoAlcancada);
            naoAlcancada.unidade = registro.unidade;
            registro = std::move(naoAlcancada);
            continue;
        }
        if (registro.unidade == parada) {
            registro.situacao = Situacao::Falhou;
            registro.mensagem = resumo_.erro;
            paradaRegistrada = true;
            continue;
        }
        // A row a dry run undid alone, when it failed or when its statements failed in a later
        // row's batch, and went on past (a row whose write was refused alone is listed instead).
        if (opcoes_.simulacao && desfecho->state == banco::UnitState::Undone && desfecho->error &&
            !desfecho->refused) {
            registro.situacao = Situacao::Falhou;
            registro.mensagem = contexto(desfecho->error, &registro) + ": " + textoDoErro(desfecho->error);
            continue;
        }
        switch (desfecho->state) {
            case banco::UnitState::Committed:
                break;
            case banco::UnitState::Uncertain:
                if (registro.situacao == Situacao::Aplicada) {
                    registro.situacao = Situacao::Incerta;
                    registro.mensagem = registro.mensagem.empty()
                                            ? std::string(kIncerta)
                                            : std::string(kIncerta) + " | " + registro.mensagem;
                }
                break;
            case banco::UnitState::Lost:
                // A dry run would have rolled it back anyway.
                if (opcoes_.simulacao) {
                    if (registro.situacao == Situacao::Aplicada) registro.situacao = Situacao::SeriaAplicada;
                    break;
                }
                if (registro.situacao == Situacao::Aplicada) {
                    registro.situacao = Situacao::Perdida;
                    registro.mensagem = registro.mensagem.empty()
                                            ? std::string(kPerdida)
                                            : std::string(kPerdida) + " | " + registro.mensagem;
                }
                break;
            default:  // rolled back with the run's one transaction
                if (registro.situacao == Situacao::Aplicada)
                    registro.situacao = opcoes_.simulacao ? Situacao::SeriaAplicada : Situacao::Desfeita;
                break;
        }
    }
    // The rest of the walk, unless the routine walks something else than its rows: every row walked
    // has its record already.
    // A workbook that could not be read has them all in one record, not one for each row.
    const bool planilhaNaoLida = relatorio_.planilha.empty() && percorrePlanilha(rotina_);
    if (iniciada_ && !itensAvulsos_ && proximaLinha_ > 0 && planilhaNaoLida &&
        proximaLinha_ < resumo_.percurso.ultima) {
        RegistroLinha resto = registroSemUnidade(proximaLinha_, true, Situacao::NaoAlcancada);
        resto.ate = resumo_.percurso.ultima;
        resto.mensagem = "não alcançadas: a planilha não foi lida";
        registros.push_back(std::move(resto));
    } else if (iniciada_ && !itensAvulsos_ && proximaLinha_ > 0) {
        for (int linha = proximaLinha_; linha <= resumo_.percurso.ultima; ++linha)
            registros.push_back(registroSemUnidade(linha, true, Situacao::NaoAlcancada));
    }
    // A stop between rows, before them or after them has a record of its own.
    if (!resumo_.erro.empty() && !paradaRegistrada) {
        RegistroLinha parada =
            registroSemUnidade(0, false, resumo_.sinal != 0 ? Situacao::Interrompida : Situacao::Falhou);
        parada.mensagem = resumo_.erro;
        registros.push_back(std::move(parada));
    }

    // The rows after the sheet's last used row are told in one record for each stretch.
    const int usada = resumo_.ultimaLinhaUsada;
    if (usada > 0 || (!relatorio_.planilha.empty() && resumo_.percurso.total() > 0)) {
        std::vector<RegistroLinha> juntos;
        juntos.reserve(registros.size());
        for (auto& registro : registros) {
            // The sheet has nothing after its last used row: a row there that changed nothing and
            // listed nothing is told with the others.
            const bool vazia =
                registro.daPlanilha && registro.numero > usada && registro.linhasAlteradas == 0 &&
                !registro.mostrou &&
                (registro.situacao == Situacao::Ignorada || registro.situacao == Situacao::NaoAlcancada);
            auto* anterior = juntos.empty() ? nullptr : &juntos.back();
            if (vazia && anterior && anterior->ate > 0 && anterior->situacao == registro.situacao &&
                anterior->ate + 1 == registro.numero) {
                anterior->ate = registro.numero;
                anterior->instrucoes += registro.instrucoes;
            } else if (vazia) {
                RegistroLinha trecho = registroSemUnidade(registro.numero, true, registro.situacao);
                trecho.instrucoes = registro.instrucoes;
                trecho.ate = registro.numero;
                juntos.push_back(std::move(trecho));
            } else {
                juntos.push_back(std::move(registro));
            }
        }
        for (auto& registro : juntos) {
            if (registro.ate == 0) continue;
            const bool varias = registro.ate > registro.numero;
            const std::string porque =
                usada >= resumo_.percurso.primeira
                    ? fmt::format("nada nas colunas que a rotina lê depois da linha {}", usada)
                    : fmt::format("nada nas colunas que a rotina lê da linha {} em diante",
                                  resumo_.percurso.primeira);
            registro.mensagem = fmt::format("{}{}: {}", varias ? "linhas vazias" : "linha vazia",
                                            registro.situacao == Situacao::NaoAlcancada
                                                ? (varias ? ", não alcançadas" : ", não alcançada")
                                                : "",
                                            porque);
        }
        registros = std::move(juntos);
    }
    anotaOQueAExecucaoRealFaria();
    contaDoRelatorio();
    // Writes refused alone count as not run, as writes refused at once do.
    descartadas += unidades_.refusedStatements();
    resumo_.instrucoes -= std::min(resumo_.instrucoes, descartadas);
}

void Execucao::anotaOQueAExecucaoRealFaria() {
    if (!opcoes_.simulacao) return;
    auto& registros = relatorio_.registros;
    const auto primeira = std::find_if(registros.begin(), registros.end(), [](const RegistroLinha& registro) {
        return registro.numero > 0 && registro.situacao == Situacao::Falhou;
    });
    if (primeira == registros.end()) return;
    const std::string onde =
        fmt::format("{} {}", primeira->daPlanilha ? "na linha" : "no item", primeira->numero);
    const bool tudoOuNada = rotina_.transacao == Transacao::Propria;
    const std::string pararia =
        fmt::format("a execução real pararia {}{}", onde, tudoOuNada ? " e desfaria tudo" : "");
    for (auto it = registros.begin(); it != registros.end(); ++it) {
        auto& registro = *it;
        if (registro.numero == 0 || registro.ate > 0 || registro.antesDasLinhas) continue;
        const bool depois = it > primeira;
        std::string nota;
        if (registro.situacao == Situacao::SeriaAplicada && depois) {
            nota = "seria aplicada; " + pararia;
        } else if (registro.situacao == Situacao::SeriaAplicada && tudoOuNada) {
            nota = fmt::format("seria aplicada; a execução real a desfaria ao parar {}", onde);
        } else if (depois &&
                   (registro.situacao == Situacao::Ignorada || registro.situacao == Situacao::Listada)) {
            nota = pararia;
        } else {
            continue;
        }
        registro.mensagem = registro.mensagem.empty() ? nota : nota + " | " + registro.mensagem;
    }
}

void Execucao::contaDoRelatorio() {
    resumo_.linhasLidas = resumo_.linhasAplicadas = resumo_.linhasIgnoradas = 0;
    resumo_.linhasPerdidas = resumo_.linhasDesfeitas = resumo_.linhasVazias = resumo_.linhasComErro = 0;
    const int usada = resumo_.ultimaLinhaUsada;
    const bool conheceAUltimaUsada =
        usada > 0 || (!relatorio_.planilha.empty() && resumo_.percurso.total() > 0);
    for (const auto& registro : relatorio_.registros) {
        if (registro.antesDasLinhas) {
            auto& passo = resumo_.antesDasLinhas;
            passo.linhasAlteradas = registro.linhasAlteradas;
            passo.situacao = registro.situacao;
            continue;
        }
        if (registro.numero == 0 || registro.situacao == Situacao::NaoAlcancada) continue;
        const std::uint64_t linhas = linhasDoRegistro(registro);
        // The rows after the sheet's last used row hold nothing: walked, not read.
        if (conheceAUltimaUsada && registro.daPlanilha && registro.numero > usada &&
            registro.situacao == Situacao::Ignorada && registro.linhasAlteradas == 0 && !registro.mostrou) {
            resumo_.linhasVazias += linhas;
            continue;
        }
        resumo_.linhasLidas += linhas;
        switch (registro.situacao) {
            case Situacao::Aplicada:
            case Situacao::SeriaAplicada:
                resumo_.linhasAplicadas += linhas;
                break;
            case Situacao::Ignorada:
                resumo_.linhasIgnoradas += linhas;
                break;
            case Situacao::Perdida:
                resumo_.linhasPerdidas += linhas;
                break;
            case Situacao::Desfeita:
                resumo_.linhasDesfeitas += linhas;
                break;
            case Situacao::Falhou:
                resumo_.linhasComErro += linhas;
                break;
            default:
                break;
        }
    }
    relatorio_.fim = std::chrono::system_clock::now();
    relatorio_.concluida = resumo_.concluida;
    relatorio_.erro = resumo_.erro;
    relatorio_.ultimaLinhaUsada = resumo_.ultimaLinhaUsada;
    resumo_.linhasListadas = lista_.Items().size() - itensNoInicio_;
    resumo_.instrucoes = conexao_.statementCount() - instrucoesNoInicio_;
    resumo_.mensagensNaTela = mensagensNaTela_;
    resumo_.duracao = std::chrono::steady_clock::now() - inicio_ - mensagensNaTela_;
}

void Execucao::calculaRetomada() {
    Retomada& retomada = resumo_.retomada;
    if (!iniciada_ || opcoes_.simulacao) return;  // a dry run wrote nothing
    // Rows that may or may not be in the database: no command may apply them a second time.
    if (const auto& achado = unidades_.commitFoundOut();
        achado.commit == banco::ConnectionLost::Commit::Unknown) {
        retomada.ultimaGravada = ultimaConfirmada();
        retomada.incerta = true;
        retomada.motivo = fmt::format(
            "Não se sabe se {} {} gravada{}: a conexão caiu durante a confirmação e o banco não pôde ser "
            "consultado de novo. Confira no banco o que está lá antes de executar a rotina {} de novo",
            linhasDasUnidades(achado.first, achado.last), achado.first == achado.last ? "foi" : "foram",
            achado.first == achado.last ? "" : "s", rotina_.nome);
        return;
    }
    const Linhas percurso = resumo_.percurso;
    const bool fatiaAntesDoFim = percurso.ultima < rotina_.linhas.ultima;
    if (!percorrePlanilha(rotina_)) {
        if (resumo_.concluida) return;
        retomada.ultimaGravada = resumo_.ultimaConfirmada;
        retomada.motivo =
            fmt::format("A rotina {} não percorre as linhas de uma planilha: ela não é retomada de um item",
                        rotina_.nome);
        return;
    }
    if (rotina_.transacao == Transacao::Propria) {
        if (resumo_.concluida && !fatiaAntesDoFim) return;
        // Its one commit reached the database though its answer did not: running it again would
        // apply every row a second time.
        if (unidades_.commitFoundOut().commit == banco::ConnectionLost::Commit::Done) {
            retomada.ultimaGravada = ultimaConfirmada();
            retomada.motivo = fmt::format(
                "A rotina {} gravou tudo o que fez: a sua confirmação chegou ao banco antes de a conexão "
                "cair; "
                "não a execute de novo",
                rotina_.nome);
            return;
        }
        retomada.continuaDe = rotina_.linhas.primeira;  // from the start: nothing was committed
        retomada.motivo = motivoTransacaoPropria(rotina_);
        return;
    }
    // The first row of the walk whose work is not in the database; the step before the rows, when
    // it is not there, means running again from the start.
    int primeiraPendente = proximaLinha_;
    bool passoPendente = false;
    for (const auto& registro : relatorio_.registros) {
        const auto* desfecho = unidades_.outcome(registro.unidade);
        // A row whose write was refused alone is done with: it was listed, and is not written again.
        const bool gravada =
            desfecho && (desfecho->state == banco::UnitState::Committed || desfecho->refused);
        if (registro.antesDasLinhas && !gravada) passoPendente = true;
        if (registro.daPlanilha && registro.unidade != 0 && !gravada) {
            primeiraPendente = std::min(primeiraPendente, registro.numero);
        }
        if (registro.daPlanilha && registro.situacao == Situacao::NaoAlcancada)
            primeiraPendente = std::min(primeiraPendente, registro.numero);
    }
    const int ultima = primeiraPendente - 1;
    retomada.ultimaGravada = ultima >= rotina_.linhas.primeira ? ultima : 0;
    if (passoPendente) {
        retomada.ultimaGravada = 0;
        retomada.continuaDe = rotina_.linhas.primeira;
        return;
    }
    if (resumo_.concluida && !fatiaAntesDoFim) {
        retomada = {};
        return;
    }
    if (!rotina_.naoRetomavel.empty()) {
        retomada.motivo = motivoNaoRetomavel(rotina_);
    } else if (primeiraPendente <= percurso.ultima) {
        retomada.continuaDe = primeiraPendente;
    } else if (fatiaAntesDoFim) {
        retomada.continuaDe = percurso.ultima + 1;
    }
}

}  // namespace principal
