// Register and reference-table updates: the walk every import of this family shares.

#include "routines/Referencias.h"

#include <fmt/format.h>

#include "funcoes/UnitFuncoes.h"
#include "planilha/Planilha.h"
#include "principal/ConfereAPlanilha.h"
#include "principal/TFPrincipal.h"

namespace principal::referencias {

namespace {

// A database message may span several lines; a line of ListBox1 holds one.
std::string emUmaLinha(std::string texto) {
    // Breaks are replaced one for one, so "a\r\nb" becomes "a", two spaces and "b", and the length
    // stays the same.
    for (char& c : texto)
        if (c == '\n' || c == '\r') c = ' ';
    return texto;
}

}  // namespace

// An exception that leaves the walk skips both the commit and the closing message, so the message
// appears only after a run that reached its end.
void importa(TFPrincipal& form, const std::string& nomearq, const Importacao& importacao,
             const Passos& passos) {
    const bool transacaoPropria = form.execucao().rotina().transacao == Transacao::Propria;
    const auto limpa = [&](const planilha::Planilha& planilha) {
        if (importacao.limpeza.empty()) return;
        form.AntesDasLinhas([&] {
            conferePlanilha(form, planilha);
            form.QVerifica.execute(std::string(importacao.limpeza), {});
        });
    };

    // Declared outside the block because the closing message reads it after the workbook is gone.
    int aplicadas = 0;
    {
        const auto planilha = form.AbrePlanilha(nomearq);
        // Must come before IniciaTransacao: the cleanup then stays outside the transaction that
        // holds the rows.
        limpa(planilha);
        if (transacaoPropria) form.IniciaTransacao();
        if (passos.antesDoPercurso) passos.antesDoPercurso();

        form.PercorrePlanilha(
            planilha,
            [&](LinhaPlanilha& linha) {
                Desfecho desfecho = Desfecho::Ignorada;
                if (importacao.colunaChave.empty()) {
                    desfecho = passos.linha(linha, Celula({}, {}));
                } else {
                    const Celula chave = linha.celula(importacao.colunaChave);
                    if (importacao.mostraChave)
                        linha.mostra(form.Label5,
                                     importacao.larguraDaChave > 0
                                         ? funcoes::ZerosAEsquerda(importacao.larguraDaChave, chave.texto())
                                         : chave.aparado());
                    // Returning here keeps a row without a key away from passos.linha and from the
                    // count.
                    if (chave.vazia()) return linha.ignora(fmt::format("célula {} vazia", chave.endereco()));
                    desfecho = passos.linha(linha, chave);
                }
                // Ignored and listed rows do not count: 10 rows with 2 ignored and 1 listed give
                // "Quantidade 7".
                if (desfecho == Desfecho::Aplicada) ++aplicadas;
                return desfecho;
            },
            passos.readAhead);

        if (transacaoPropria) form.ConfirmaTransacao();
    }  // the workbook is released before the closing message

    if (importacao.mensagemFinal) form.ShowMessage("Quantidade " + std::to_string(aplicadas));
}

// An update or delete that matches no row runs without error and yields false, which aplicadaSe
// can turn into an ignored row.
bool altera(banco::Query& consulta, std::string_view instrucao, const std::vector<banco::Param>& valores) {
    consulta.execute(std::string(instrucao), valores);
    return consulta.rowsAffected() > 0;
}

// Clearing first makes a second load replace the set. Key parts are joined in the order of
// colunas_, so acrescenta must receive its values in that same order.
void ChavesDaTabela::carrega(banco::Query& consulta) {
    chaves_.clear();
    consulta.open(std::string(leitura_), {});
    std::vector<std::string> chave;
    for (; !consulta.eof(); consulta.next()) {
        // The vector is reused between rows; without this, each key would also carry the parts of
        // the rows before it.
        chave.clear();
        for (const std::string_view coluna : colunas_) chave.push_back(consulta.asString(coluna));
        chaves_.insert(juntas(chave));
    }
    consulta.close();
}

bool ChavesDaTabela::acrescenta(const std::vector<std::string>& chave) {
    // One insert both tests and takes the key, so a key repeated within the workbook is refused
    // the second time.
    return chaves_.insert(juntas(chave)).second;
}

// The database compares texts without their trailing blanks: "0111301 " is the key "0111301".
std::string ChavesDaTabela::juntas(const std::vector<std::string>& chave) {
    // The separator keeps {"ab", "c"} and {"a", "bc"} from joining into the same text. Leading
    // blanks stay significant.
    std::string texto;
    for (const std::string& parte : chave) {
        const std::size_t fim = parte.find_last_not_of(' ');
        // A part made only of blanks gives npos and adds nothing, so it equals an empty part.
        texto.append(parte, 0, fim == std::string::npos ? 0 : fim + 1);
        texto += '\x1f';  // a separator no key holds
    }
    return texto;
}

bool insereSeAusente(banco::Query& consulta, ChavesDaTabela& chaves, const std::vector<std::string>& chave,
                     std::string_view insercao, const std::vector<banco::Param>& valores) {
    if (!chaves.acrescenta(chave)) return false;
    consulta.execute(std::string(insercao), valores);
    return true;
}

Desfecho gravaEmCache(TFPrincipal& form, banco::CachedInsert& cache, const LinhaPlanilha& linha) {
    cache.post();
    // Only growth beyond this size signals a new refusal, since earlier rows may have left theirs
    // in the list.
    const std::size_t recusadasAntes = cache.rejected().size();
    // Captures the row number rather than the row, because the callback can run when a later row
    // sends the batch.
    const auto texto = [numero = linha.numero(), tabela = cache.table()](const std::string& erro) {
        return fmt::format("Linha {}: {} recusou a linha: {}", numero, tabela, emUmaLinha(erro));
    };
    // The row's insert waits in the batch: a refusal learnt when it is sent lists the row then.
    if (cache.hasChanges())
        cache.applyUpdates(
            -1, [texto, lista = form.execucao().listaDepois()](
                    const banco::CachedInsert::Rejected& recusada) { lista(texto(recusada.error)); });
    if (cache.rejected().size() == recusadasAntes) return Desfecho::Aplicada;
    return linha.lista(texto(cache.rejected().back().error));
}

// The cast gives null for any other exception, which then shows its plain message. The whole text
// is flattened, since the cell's own content may hold line breaks.
std::string textoDoErro(const std::exception& erro) {
    if (const auto* celula = dynamic_cast<const ErroDeCelula*>(&erro))
        return emUmaLinha(
            fmt::format("célula {} (\"{}\"): {}", celula->endereco(), celula->texto(), celula->what()));
    return emUmaLinha(erro.what());
}

// "a,,b," gives "a", "", "b" and ""; an empty list gives one empty piece.
std::vector<std::string> separaPorVirgula(std::string_view lista) {
    std::vector<std::string> pedacos;
    std::size_t inicio = 0;
    for (;;) {
        const std::size_t virgula = lista.find(',', inicio);
        // With no comma left, the huge length is clipped to the end of the text. After a final
        // comma inicio equals the size, which substr accepts.
        pedacos.emplace_back(lista.substr(inicio, virgula - inicio));
        if (virgula == std::string_view::npos) break;
        inicio = virgula + 1;
    }
    return pedacos;
}

}  // namespace principal::referencias
