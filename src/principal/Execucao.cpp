#include "principal/Execucao.h"

#include <fmt/format.h>

#include <fmt/ranges.h>
#include <cstdlib>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"
#include "platform/Interrupt.h"
#include "principal/Celula.h"
#include "principal/Display.h"

namespace principal {

namespace {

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

bool percorrePlanilha(const Rotina& rotina) { return rotina.lePlanilha() && rotina.linhas.total() > 0; }

// The cells of a unit, each address once, in the order they were first read.
std::vector<std::pair<std::string, std::string>> semRepetidas(
    const std::vector<std::pair<std::string, std::string>>& celulas) {
    std::vector<std::pair<std::string, std::string>> unicas;
    for (const auto& celula : celulas) {
        bool repetida = false;
        for (const auto& vista : unicas) repetida = repetida || vista.first == celula.first;
        if (!repetida) unicas.push_back(celula);
    }
    return unicas;
}

}  // namespace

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
                   Display& display, const ListBox& lista, OpcoesExecucao opcoes)
    : rotina_(rotina),
      conexao_(conexao),
      descritor_(descritor),
      display_(display),
      lista_(lista),
      opcoes_(opcoes),
      itensNoInicio_(lista.Items().size()),
      instrucoesNoInicio_(conexao.statementCount()),
      transacoesPerdidas_(conexao.lostTransactionCount()) {
    resumo_.rotina = std::string(rotina.nome);
    resumo_.simulacao = opcoes.simulacao;
    if (percorrePlanilha(rotina)) {
        resumo_.percurso = rotina.linhas;
        if (opcoes.deLinha > 0) resumo_.percurso.primeira = opcoes.deLinha;
        if (opcoes.ateLinha > 0) resumo_.percurso.ultima = opcoes.ateLinha;
    }
    proximaLinha_ = resumo_.percurso.primeira;
    relatorio_.rotina = resumo_.rotina;
    relatorio_.simulacao = opcoes.simulacao;
    relatorio_.primeiraLinha = rotina.lePlanilha() ? rotina.linhas.primeira : 0;
    // A row that waits for a record another connection holds says so with its progress.
    conexao_.lockWaitObserver = [this](std::chrono::seconds esperou) {
        progresso(ultimaChave_, static_cast<int>(esperou.count()));
    };
    // The rows changed by a unit whose statements went after its end belong to that unit's record.
    conexao_.clearDeferredFailure();
    conexao_.deferredRowsObserver = [this](std::uint64_t tag, std::uint64_t linhas) {
        auto& registros = relatorio_.registros;
        if (tag >= 1 && tag <= registros.size()) registros[tag - 1].linhasAlteradas += linhas;
        if (dentroDaUnidade_) alteradasDeOutras_ += linhas;
    };
}

Execucao::~Execucao() {
    conexao_.lockWaitObserver = nullptr;
    conexao_.deferredRowsObserver = nullptr;
    conexao_.cancelTransactionOnDemand();
}

void Execucao::inicia() {
    if (std::string recusa = recusaDasLinhas(rotina_, opcoes_); !recusa.empty())
        throw std::runtime_error(recusa);
    iniciada_ = true;
    inicio_ = inicioDoGrupo_ = std::chrono::steady_clock::now();
    itensNoInicio_ = lista_.Items().size();
    instrucoesNoInicio_ = conexao_.statementCount();
    // A dry run keeps everything in one transaction, rolled back at the end.
    if (opcoes_.simulacao && !conexao_.inTransaction()) conexao_.startTransaction(descritor_);
}

void Execucao::emUnidade(const std::function<void()>& corpo, std::uint64_t tag) {
    const bool porLinha = rotina_.transacao == Transacao::PorLinha;
    if (porLinha) {
        // The group's transaction begins with the first statement of a unit that runs one (a dry
        // run's is open from the start).
        if (!conexao_.inTransaction()) conexao_.startTransactionOnDemand(descritor_);
        conexao_.beginUnit(tag);
    }
    dentroDaUnidade_ = true;
    try {
        corpo();
        // What the unit queued reaches the database now, or with the next units' batch.
        if (porLinha) conexao_.endUnit(tag != 0);
        // An earlier unit's failure that the routine's code caught still stops the run.
        if (const auto& falha = conexao_.deferredFailure()) std::rethrow_exception(falha->error);
        dentroDaUnidade_ = false;
    } catch (...) {
        dentroDaUnidade_ = false;
        if (porLinha) {
            try {
                conexao_.undoUnit();
            } catch (...) {
                // The error that stopped the unit is the one to report.
            }
            try {
                assumeFalhaAdiada();
                confirmaGrupo();  // the units before it stay
            } catch (...) {
            }
        }
        throw;
    }
}

bool Execucao::assumeFalhaAdiada() {
    if (erroAdiado_) return true;
    const auto& falha = conexao_.deferredFailure();
    if (!falha) return false;
    auto& registros = relatorio_.registros;
    const std::size_t indice = falha->tag - 1;
    erroAdiado_ = falha->error;
    conexao_.clearDeferredFailure();
    if (indice >= registros.size()) return true;  // not a unit of this run's records

    // The failing unit and the ones after it were undone; the ones before it stay.
    for (std::size_t i = indice; i < registros.size(); ++i) {
        if (registros[i].situacao == Situacao::Aplicada) --resumo_.linhasAplicadas;
        if (registros[i].situacao == Situacao::Ignorada) --resumo_.linhasIgnoradas;
        if (i > indice) --resumo_.linhasLidas;
    }
    RegistroLinha falhou = std::move(registros[indice]);
    registros.resize(indice);
    falhou.situacao = Situacao::Falhou;
    linhaConcluida_ = ultimaGravada_;
    itemConcluido_ = ultimoItem_;
    for (const auto& registro : registros)
        (registro.daPlanilha ? linhaConcluida_ : itemConcluido_) = registro.numero;
    unidadeAtual_ = resumo_.ultimaLinha = falhou.numero;
    celulas_ = falhou.celulas;  // the error names the cell of that row whose value was refused
    if (falhou.daPlanilha) proximaLinha_ = falhou.numero + 1;
    registros.push_back(std::move(falhou));
    unidadeFalhou_ = true;
    return true;
}

void Execucao::confirmaGrupo() {
    if (rotina_.transacao != Transacao::PorLinha || opcoes_.simulacao) return;
    conexao_.cancelTransactionOnDemand();
    if (conexao_.inTransaction()) {
        const auto antes = std::chrono::steady_clock::now();
        conexao_.commit();
        ultimoCommit_ = std::chrono::steady_clock::now() - antes;
    }
    // A connection lost since the last commit took the group's transaction with it: none of the
    // units finished since then was written.
    if (conexao_.lostTransactionCount() != transacoesPerdidas_) {
        transacoesPerdidas_ = conexao_.lostTransactionCount();
        linhaConcluida_ = ultimaGravada_;
        itemConcluido_ = ultimoItem_;
    }
    ultimaGravada_ = linhaConcluida_;
    ultimoItem_ = itemConcluido_;
    resumo_.ultimaConfirmada = ultimaGravada_ > 0 ? ultimaGravada_ : ultimoItem_;
    unidadesNoGrupo_ = 0;
    inicioDoGrupo_ = std::chrono::steady_clock::now();
}

void Execucao::unidadeConcluida() {
    const auto& cada = conexao_.settings().commitEvery;
    ++unidadesNoGrupo_;
    const bool porLinhas = cada.rows > 0 && unidadesNoGrupo_ >= cada.rows;
    // A commit writes the pages its group changed (one synchronous write each with forced writes):
    // where that takes long, the group lasts longer, so that commits take at most a fifth of the run.
    const auto intervalo = std::max<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(cada.milliseconds), 4 * ultimoCommit_);
    const bool porTempo =
        cada.milliseconds > 0 && std::chrono::steady_clock::now() - inicioDoGrupo_ >= intervalo;
    if (porLinhas || porTempo) confirmaGrupo();
}

void Execucao::antesDeMensagem() { confirmaGrupo(); }

void Execucao::unidade(int numero, bool linhaDaPlanilha, const std::function<Desfecho()>& corpo) {
    if (dentroDaUnidade_) throw std::logic_error("a unit of work inside another");
    if (const int sinal = platform::interruptSignal(); sinal != 0) {
        confirmaGrupo();
        throw ExecucaoInterrompida(sinal, mensagemDeInterrupcao(sinal, numero, false));
    }
    unidadeAtual_ = numero;
    resumo_.ultimaLinha = numero;
    celulas_.clear();
    mensagens_.clear();
    ++resumo_.linhasLidas;
    if (linhaDaPlanilha) {
        proximaLinha_ = numero + 1;
    } else {
        itensAvulsos_ = true;
    }
    progresso({});

    RegistroLinha registro;
    registro.numero = numero;
    registro.daPlanilha = linhaDaPlanilha;
    const std::uint64_t instrucoesAntes = conexao_.statementCount();
    const std::uint64_t alteradasAntes = conexao_.affectedRowCount();
    alteradasDeOutras_ = 0;
    const std::size_t itensAntes = lista_.Items().size();
    const auto contabiliza = [&](Situacao situacao) {
        registro.situacao = situacao;
        registro.celulas = semRepetidas(celulas_);
        registro.instrucoes = conexao_.statementCount() - instrucoesAntes;
        registro.linhasAlteradas = conexao_.affectedRowCount() - alteradasAntes - alteradasDeOutras_;
    };

    Desfecho desfecho = Desfecho::Ignorada;
    try {
        emUnidade([&] { desfecho = corpo(); }, relatorio_.registros.size() + 1);
    } catch (...) {
        // An earlier row failed while this one ran: the run stops at that row, and this one did
        // not happen.
        if (assumeFalhaAdiada()) std::rethrow_exception(erroAdiado_);
        contabiliza(Situacao::Falhou);  // the message is the run's, known when it stops
        relatorio_.registros.push_back(std::move(registro));
        unidadeFalhou_ = true;
        throw;
    }

    switch (desfecho) {
        case Desfecho::Aplicada:
            ++resumo_.linhasAplicadas;
            contabiliza(Situacao::Aplicada);
            break;
        case Desfecho::Ignorada:
            ++resumo_.linhasIgnoradas;
            contabiliza(Situacao::Ignorada);
            break;
        case Desfecho::Listada:
            contabiliza(Situacao::Listada);  // counted from the list box at the end
            break;
    }
    std::vector<std::string> textos(lista_.Items().begin() + static_cast<std::ptrdiff_t>(itensAntes),
                                    lista_.Items().end());
    textos.insert(textos.end(), mensagens_.begin(), mensagens_.end());
    registro.mensagem = fmt::format("{}", fmt::join(textos, " | "));
    relatorio_.registros.push_back(std::move(registro));
    // Committed with its group (confirmaGrupo): a resumed run starts after the last one committed.
    if (linhaDaPlanilha) {
        linhaConcluida_ = numero;
    } else {
        itemConcluido_ = numero;
    }
    unidadeConcluida();
}

void Execucao::antesDasLinhas(const std::function<void()>& passo) {
    if (dentroDaUnidade_) throw std::logic_error("AntesDasLinhas inside a unit of work");
    if (retoma()) return;  // the run being resumed did it
    emUnidade(passo);
    unidadeConcluida();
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
    if (!opcoes_.simulacao && conexao_.inTransaction()) conexao_.commit();
}

void Execucao::celulaLida(const std::string& endereco, const std::string& texto) {
    celulas_.emplace_back(endereco, texto);
}

void Execucao::chaveMostrada(const std::string& chave) { progresso(chave); }

void Execucao::mensagemMostrada(const std::string& texto) {
    if (dentroDaUnidade_) mensagens_.push_back(texto);
}

void Execucao::planilhaAberta(const std::filesystem::path& caminho) {
    relatorio_.planilha = caminho;
    std::error_code erro;
    relatorio_.planilhaGravadaEm = std::filesystem::last_write_time(caminho, erro);
}

void Execucao::progresso(const std::string& chave, int esperaBloqueio) {
    ultimaChave_ = chave;
    Progresso progresso;
    progresso.linha = unidadeAtual_;
    progresso.primeira = resumo_.percurso.primeira;
    progresso.ultima = resumo_.percurso.ultima;
    progresso.chave = chave;
    progresso.confirmada = resumo_.ultimaConfirmada;
    progresso.esperaBloqueio = esperaBloqueio;
    display_.progress(progresso);
}

// Says that the run was stopped from outside, at which row, and what of its work stays (the
// units committed: call it after the group of finished units is committed).
std::string Execucao::mensagemDeInterrupcao(int sinal, int linha, bool esperandoBloqueio) const {
    std::string texto = fmt::format("Execução interrompida pelo sinal {}", platform::signalName(sinal));
    if (esperandoBloqueio) {
        texto += fmt::format(
            " na linha {}, que esperava por um registro bloqueado por outra conexão; "
            "nada dessa linha foi gravado",
            linha);
    } else {
        texto += fmt::format(" antes da linha {}", linha);
    }
    if (opcoes_.simulacao) return texto + "; simulação: nada foi gravado";
    if (rotina_.transacao == Transacao::Propria)
        return texto + "; a rotina roda em uma transação só, desfeita por inteiro: nada foi gravado";
    const int gravada = ultimaGravada_ > 0 ? ultimaGravada_ : ultimoItem_;
    if (gravada == 0) return texto + "; nenhuma linha foi gravada";
    return texto + fmt::format("; as linhas até a {} foram processadas e gravadas", gravada);
}

void Execucao::encerraContagens() {
    resumo_.linhasListadas = lista_.Items().size() - itensNoInicio_;
    resumo_.instrucoes = conexao_.statementCount() - instrucoesNoInicio_;
    resumo_.duracao = std::chrono::steady_clock::now() - inicio_;
}

void Execucao::conclui() {
    confirmaGrupo();
    conexao_.cancelTransactionOnDemand();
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
    encerraContagens();
    calculaRetomada();
}

std::string Execucao::contexto(const std::exception_ptr& erro) const {
    std::string texto = resumo_.rotina;
    if (unidadeAtual_ > 0) texto += fmt::format(": Linha {}", unidadeAtual_);
    try {
        std::rethrow_exception(erro);
    } catch (const ErroDeCelula& celula) {
        texto += fmt::format(", célula {} (\"{}\")", celula.endereco(), celula.texto());
    } catch (const funcoes::CharacterOutsideCodePage& caractere) {
        // The value came from a cell of this row when one of them holds the character.
        for (const auto& [endereco, conteudo] : celulas_) {
            if (conteudo.find(caractere.character()) != std::string::npos) {
                texto += fmt::format(", célula {} (\"{}\")", endereco, conteudo);
                break;
            }
        }
    } catch (const banco::DatabaseError& erro) {
        if (const auto* celula = celulaDoValorRecusado(erro))
            texto += fmt::format(", célula {} (\"{}\")", celula->first, celula->second);
    } catch (...) {
    }
    return texto;
}

// The cell of the current unit whose text the database refused: the text of a conversion error
// ("conversion error from string "abc""), or a text too long for its column ("expected length 10,
// actual 12"). None when no cell of the unit matches.
const std::pair<std::string, std::string>* Execucao::celulaDoValorRecusado(
    const banco::DatabaseError& erro) const {
    constexpr long kConvertError = 335544334;      // isc_convert_error
    constexpr long kStringTruncation = 335544914;  // isc_string_truncation
    const std::string mensagem = erro.what();
    if (erro.hasCode(kConvertError)) {
        const std::string_view marca = "from string \"";
        const auto inicio = mensagem.find(marca);
        const auto fim = mensagem.rfind('"');
        if (inicio == std::string::npos || fim <= inicio + marca.size() - 1) return nullptr;
        const std::string valor = mensagem.substr(inicio + marca.size(), fim - inicio - marca.size());
        for (const auto& celula : celulas_)
            if (funcoes::Trim(celula.second) == funcoes::Trim(valor)) return &celula;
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
        for (const auto& celula : celulas_) {
            const std::size_t tamanho = utf8::length(funcoes::Trim(celula.second));
            if (tamanho == recebido) return &celula;
            if (!maior && esperado > 0 && tamanho > esperado) maior = &celula;
        }
        return maior;
    }
    return nullptr;
}

std::string Execucao::falhou(const std::exception_ptr& recebido) {
    // The finished units stay (a failed unit was undone when it failed); nothing else of the failed
    // work stays open for a later commit to write. Committing sends the statements of the units
    // that ended with them queued: when one of those fails, the run stops at its row instead, and
    // the units before it are committed.
    transacaoPropriaAberta_ = false;
    try {
        if (conexao_.inUnit()) conexao_.undoUnit();
    } catch (...) {
    }
    const bool jaAssumida = assumeFalhaAdiada();
    try {
        confirmaGrupo();
    } catch (...) {
        try {
            if (!jaAssumida && assumeFalhaAdiada()) confirmaGrupo();
        } catch (...) {
        }
    }
    const std::exception_ptr erro = erroAdiado_ ? erroAdiado_ : recebido;

    std::string mensagem;
    bool esperavaBloqueio =
        false;  // asked to stop while the row waited for a record another connection holds
    try {
        std::rethrow_exception(erro);
    } catch (const ExecucaoInterrompida& interrupcao) {
        resumo_.sinal = interrupcao.sinal();
        mensagem = interrupcao.what();
    } catch (const banco::LockWaitInterrupted& interrupcao) {
        resumo_.sinal = interrupcao.signal();
        esperavaBloqueio = true;
    } catch (const std::bad_alloc&) {
        mensagem = "memória insuficiente para continuar";
    } catch (const std::exception& e) {
        mensagem = e.what();
    } catch (...) {
        mensagem = "erro desconhecido";
    }
    conexao_.cancelTransactionOnDemand();
    try {
        if (conexao_.inTransaction()) conexao_.rollback();
    } catch (...) {
    }
    // Said once the units before it are committed.
    if (esperavaBloqueio) mensagem = mensagemDeInterrupcao(resumo_.sinal, unidadeAtual_, true);
    resumo_.erro = resumo_.sinal != 0 ? resumo_.rotina + ": " + mensagem : contexto(erro) + ": " + mensagem;
    encerraContagens();
    fechaRelatorio();
    calculaRetomada();
    return resumo_.erro;
}

void Execucao::fechaRelatorio() {
    auto& registros = relatorio_.registros;
    if (unidadeFalhou_) registros.back().mensagem = resumo_.erro;
    // The routine's one transaction was rolled back: nothing it applied stays.
    if (rotina_.transacao == Transacao::Propria) {
        for (auto& registro : registros)
            if (registro.situacao == Situacao::Aplicada) registro.situacao = Situacao::Desfeita;
    }
    // The rest of the walk, unless the routine walks something else than its rows.
    if (iniciada_ && !itensAvulsos_) {
        for (int linha = proximaLinha_; linha <= resumo_.percurso.ultima && linha > 0; ++linha) {
            RegistroLinha registro;
            registro.numero = linha;
            registro.daPlanilha = true;
            registro.situacao = Situacao::NaoAlcancada;
            registros.push_back(std::move(registro));
        }
    }
    // A stop between rows, before them or after them has a record of its own.
    if (!unidadeFalhou_) {
        RegistroLinha parada;
        parada.situacao = resumo_.sinal != 0 ? Situacao::Interrompida : Situacao::Falhou;
        parada.mensagem = resumo_.erro;
        registros.push_back(std::move(parada));
    }
}

void Execucao::calculaRetomada() {
    Retomada& retomada = resumo_.retomada;
    if (!iniciada_ || opcoes_.simulacao) return;  // a dry run wrote nothing
    const Linhas percurso = resumo_.percurso;
    const bool fatiaAntesDoFim = percurso.ultima < rotina_.linhas.ultima;
    if (resumo_.concluida && !fatiaAntesDoFim) return;  // nothing left
    if (!percorrePlanilha(rotina_)) {
        retomada.ultimaGravada = ultimoItem_;
        retomada.motivo =
            fmt::format("A rotina {} não percorre as linhas de uma planilha: ela não é retomada de um item",
                        rotina_.nome);
        return;
    }
    if (rotina_.transacao == Transacao::Propria) {
        retomada.continuaDe = rotina_.linhas.primeira;  // from the start: nothing was committed
        retomada.motivo = motivoTransacaoPropria(rotina_);
        return;
    }
    // The last row committed: this run's, or the one before the row it resumed from (an earlier
    // run's); none when that is before the routine's first row.
    const int ultima = ultimaGravada_ > 0 ? ultimaGravada_ : percurso.primeira - 1;
    retomada.ultimaGravada = ultima >= rotina_.linhas.primeira ? ultima : 0;
    if (!rotina_.naoRetomavel.empty()) {
        retomada.motivo = motivoNaoRetomavel(rotina_);
    } else if (ultima < percurso.ultima) {
        retomada.continuaDe = ultima + 1;
    } else if (fatiaAntesDoFim) {
        retomada.continuaDe = percurso.ultima + 1;
    }
}

}  // namespace principal
