/*
 * Undoes a kept run by playing its journal backwards. desfazExecucao asks recusaDoDesfazer whether
 * the run may be undone, makes sure no other run is under way, reads the journal and hands its
 * entries to desfazMudancas. That one works in a single transaction, updating or deleting a row
 * only while it still equals what the run left, and ends in a commit or, for a simulation, a
 * rollback. With `guardar`, the undo is kept as a run too, with a journal of its own when it is
 * not a simulation, which is what lets an undo be undone in its turn.
 */
#include "principal/Desfazer.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "banco/Query.h"
#include "principal/HistoricoDeExecucoes.h"
#include "principal/OutrasExecucoes.h"
#include "principal/Relatorio.h"

namespace principal {

namespace {

// A table of the journal as the database's catalogue has it: the names used in statements are
// the catalogue's, never the journal's own text.
struct Tabela {
    std::string nome;                            // as the catalogue spells it
    std::map<std::string, std::string> colunas;  // journal's name -> catalogue's
    // The database works these out itself, so they are left out of every `set`, insert list and
    // condition built here.
    std::set<std::string> calculadas;            // catalogue names of computed columns
};

// Quotes inside the name are doubled, so a"b gives "a""b". A quoted name is case-sensitive in
// Firebird, which is why callers pass the catalogue's spelling.
std::string aspas(const std::string& nome) {
    std::string saida = "\"";
    for (char c : nome) saida += c == '"' ? std::string("\"\"") : std::string(1, c);
    return saida + "\"";
}

// Changes a to z and nothing else; the bytes of accented letters stay as they are.
std::string maiusculas(std::string texto) {
    for (char& c : texto)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return texto;
}

// The catalogue's table named `nome` (exactly, or as an unquoted name is stored: in capitals).
Tabela tabelaDoCatalogo(banco::Conexao& conexao, const std::string& nome) {
    banco::Query consulta(conexao);
    // The exact spelling goes first, so a table created with a quoted mixed-case name wins over
    // one of the same name in capitals.
    for (const auto& procurado : {nome, maiusculas(nome)}) {
        // Views and system tables do not match, so naming one in the journal ends in the exception
        // below.
        consulta.open(
            "select trim(rdb$relation_name) as V from rdb$relations where rdb$relation_name = ? and "
            "rdb$view_blr is null and coalesce(rdb$system_flag, 0) = 0",
            {procurado});
        if (consulta.eof()) continue;
        Tabela tabela;
        // Taken before the query is opened again for the columns, which gives up this row.
        tabela.nome = consulta.asString("V");
        consulta.open(
            "select trim(rf.rdb$field_name) as V, iif(f.rdb$computed_blr is null, 0, 1) as C "
            "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
            "where rf.rdb$relation_name = ?",
            {tabela.nome});
        std::set<std::string> doCatalogo;
        for (; !consulta.eof(); consulta.next()) {
            doCatalogo.insert(consulta.asString("V"));
            if (consulta.asInteger("C") != 0) tabela.calculadas.insert(consulta.asString("V"));
        }
        consulta.close();
        for (const auto& coluna : doCatalogo) tabela.colunas[coluna] = coluna;
        return tabela;
    }
    throw std::runtime_error("A tabela " + nome +
                             " do diário não existe no banco de dados: nada foi desfeito");
}

// Tries the exact name and then its capitals, as tabelaDoCatalogo does. The reference leads into
// `tabela.colunas` and lasts as long as that table.
const std::string& colunaDoCatalogo(const Tabela& tabela, const std::string& coluna) {
    auto achada = tabela.colunas.find(coluna);
    if (achada == tabela.colunas.end()) achada = tabela.colunas.find(maiusculas(coluna));
    if (achada == tabela.colunas.end())
        throw std::runtime_error("A coluna " + coluna + " da tabela " + tabela.nome +
                                 " do diário não existe no banco de dados: nada foi desfeito");
    return achada->second;
}

// For messages only. Rows are compared through valorNoDiario or by the database, not through this
// text.
std::string textoDoValor(const banco::Param& valor) {
    struct Texto {
        std::string operator()(const banco::Null&) const { return "nulo"; }
        std::string operator()(const std::string& s) const { return "'" + s + "'"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(const funcoes::Amount& a) const { return a.toString(','); }
        std::string operator()(const funcoes::ExactDecimal& d) const { return d.toString(','); }
        std::string operator()(const banco::Date& d) const {
            return fmt::format("{:02}/{:02}/{:04}", d.day, d.month, d.year);
        }
        std::string operator()(const banco::Timestamp& t) const {
            return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", t.date.day, t.date.month, t.date.year,
                               t.hour, t.minute, t.second);
        }
    };
    return std::visit(Texto{}, valor);
}

// The name must match the journal's spelling exactly. A null pointer means the image lacks the
// column, which differs from a column present with a Null value. The pointer leads into `imagem`.
const banco::Param* valorNaImagem(const banco::Imagem& imagem, const std::string& coluna) {
    for (const auto& valor : imagem)
        if (valor.coluna == coluna) return &valor.valor;
    return nullptr;
}

// The row's key as the journal tells it: its key columns, or its whole image.
std::string textoDaChave(const banco::Mudanca& mudanca) {
    // A deleted row is told by how it was before; an inserted or updated one by how the run left
    // it, so an update that changed the key shows the new key.
    const auto& imagem = mudanca.operacao == banco::Operacao::Exclusao ? mudanca.antes : mudanca.depois;
    std::string texto;
    const auto junta = [&](const std::string& coluna, const banco::Param* valor) {
        if (!texto.empty()) texto += ", ";
        texto += coluna + "=" + (valor ? textoDoValor(*valor) : "?");
    };
    if (!mudanca.chave.empty()) {
        for (const auto& coluna : mudanca.chave) junta(coluna, valorNaImagem(imagem, coluna));
    } else {
        for (const auto& valor : imagem) junta(valor.coluna, &valor.valor);
    }
    return texto;
}

// "where" conditions that a row equals `imagem` on `colunas` (its key, or all its columns that
// are stored), with the values as parameters.
void condicoes(const Tabela& tabela, const banco::Imagem& imagem, const std::vector<std::string>* chave,
               std::string& sql, std::vector<banco::Param>& parametros) {
    // Stays true until a condition is written, and so also tells at the end whether there was any.
    bool primeira = true;
    const auto condicao = [&](const std::string& coluna, const banco::Param& valor) {
        const std::string& nome = colunaDoCatalogo(tabela, coluna);
        // A computed column adds no condition: the columns it is computed from already tell the
        // row.
        if (tabela.calculadas.count(nome)) return;
        sql += primeira ? " where " : " and ";
        primeira = false;
        // In SQL a comparison with null by `=` does not hold, so a null needs its own form, and it
        // adds no parameter. An image with ID 5 and a null OBS gives where "ID" = ? and "OBS" is
        // null, with the single parameter 5.
        if (std::holds_alternative<banco::Null>(valor)) {
            sql += aspas(nome) + " is null";
        } else {
            sql += aspas(nome) + " = ?";
            parametros.push_back(valor);
        }
    };
    // A null pointer and an empty key mean the same: compare the whole image.
    if (chave && !chave->empty()) {
        for (const auto& coluna : *chave) {
            const auto* valor = valorNaImagem(imagem, coluna);
            if (!valor)
                throw std::runtime_error("O diário não traz o valor da coluna " + coluna + " da chave");
            condicao(coluna, *valor);
        }
    } else {
        for (const auto& valor : imagem) condicao(valor.coluna, valor.valor);
    }
    // Without a condition, the update or delete being built would reach every row of the table.
    if (primeira)
        throw std::runtime_error("Uma mudança do diário não identifica a linha da tabela " + tabela.nome);
}

// Builds and runs the statements of one undo, with one query and one set of looked-up tables for
// all of them. It neither starts nor ends a transaction: desfazMudancas does both around it.
class Desfaz {
  public:
    // The statements have to run at once, because altera and exclui read rowsAffected right after
    // them and the outcome of each entry depends on that count.
    Desfaz(banco::Conexao& conexao) : conexao_(conexao), consulta_(conexao) { consulta_.setImmediate(true); }

    // Asks the catalogue once for each name as the journal spells it. References stay valid while
    // other tables are added, since a std::map does not move its elements.
    Tabela& tabela(const std::string& nome) {
        auto achada = tabelas_.find(nome);
        if (achada == tabelas_.end()) achada = tabelas_.emplace(nome, tabelaDoCatalogo(conexao_, nome)).first;
        return achada->second;
    }

    // Rows equal to `imagem` (on the key only, with `chave`).
    std::int64_t conta(const Tabela& tabela, const banco::Imagem& imagem,
                       const std::vector<std::string>* chave) {
        std::string sql = "select count(*) as V from " + aspas(tabela.nome);
        std::vector<banco::Param> parametros;
        condicoes(tabela, imagem, chave, sql, parametros);
        consulta_.open(sql, parametros);
        const auto quantas = consulta_.asInteger("V");
        consulta_.close();
        return quantas;
    }

    // Turns the row equal to `de` into `para`. The condition covers all stored columns of `de` and
    // not just the key, so a row changed since then does not match and the result is 0.
    std::uint64_t altera(const Tabela& tabela, const banco::Imagem& de, const banco::Imagem& para,
                         bool semChave) {
        std::string sql = "update " + aspas(tabela.nome) + " set ";
        std::vector<banco::Param> parametros;
        bool primeira = true;
        for (const auto& valor : para) {
            const std::string& nome = colunaDoCatalogo(tabela, valor.coluna);
            if (tabela.calculadas.count(nome)) continue;
            sql += (primeira ? "" : ", ") + aspas(nome) + " = ?";
            primeira = false;
            parametros.push_back(valor.valor);
        }
        // An image with nothing but computed columns, or with no columns, leaves nothing to set;
        // the caller sees it as no row changed.
        if (primeira) return 0;
        // The parameters of the `set` part were added first and those of the conditions follow, in
        // the order of the question marks in the statement.
        condicoes(tabela, de, nullptr, sql, parametros);
        // Without a key several identical rows may match. One journal entry stands for one row, so
        // only one of them is changed.
        if (semChave) sql += " rows 1";
        consulta_.execute(sql, parametros);
        return consulta_.rowsAffected();
    }

    // Like altera, it compares the whole image, so a row changed after the run is not deleted.
    std::uint64_t exclui(const Tabela& tabela, const banco::Imagem& imagem, bool semChave) {
        std::string sql = "delete from " + aspas(tabela.nome);
        std::vector<banco::Param> parametros;
        condicoes(tabela, imagem, nullptr, sql, parametros);
        if (semChave) sql += " rows 1";
        consulta_.execute(sql, parametros);
        return consulta_.rowsAffected();
    }

    void insere(const Tabela& tabela, const banco::Imagem& imagem) {
        std::string colunas, marcas;
        std::vector<banco::Param> parametros;
        for (const auto& valor : imagem) {
            const std::string& nome = colunaDoCatalogo(tabela, valor.coluna);
            // Left out because the database does not accept a value for a computed column.
            if (tabela.calculadas.count(nome)) continue;
            colunas += (colunas.empty() ? "" : ", ") + aspas(nome);
            marcas += marcas.empty() ? "?" : ", ?";
            parametros.push_back(valor.valor);
        }
        if (colunas.empty())
            throw std::runtime_error("Uma exclusão do diário não traz a linha da tabela " + tabela.nome);
        consulta_.execute("insert into " + aspas(tabela.nome) + " (" + colunas + ") values (" + marcas + ")",
                          parametros);
    }

    banco::Query& consulta() { return consulta_; }

  private:
    banco::Conexao& conexao_;
    banco::Query consulta_;
    std::map<std::string, Tabela> tabelas_;
};

// The rows a run touched, as "table\tkey" texts: what tells whether two runs changed the same rows.
std::set<std::string> linhasTocadas(const std::vector<EntradaDoDiario>& entradas) {
    std::set<std::string> tocadas;
    for (const auto& entrada : entradas) {
        const auto& mudanca = entrada.mudanca;
        // Both images count because an update may change the key: from 5 to 7 it yields one text
        // for each, and another run that touched either row is found.
        for (const auto* imagem : {&mudanca.antes, &mudanca.depois}) {
            if (imagem->empty()) continue;
            // In capitals, as the column names below are, so that two journals that spell a name
            // differently still meet.
            std::string texto = maiusculas(mudanca.tabela);
            if (mudanca.chave.empty()) {
                // Without a key the whole row stands for itself: two runs meet when one's image
                // equals an image of the other, as when one leaves a row that the other then
                // changes.
                for (const auto& valor : *imagem)
                    texto += "\t" + maiusculas(valor.coluna) + "=" + valorNoDiario(valor.valor);
            } else {
                for (const auto& coluna : mudanca.chave) {
                    const auto* valor = valorNaImagem(*imagem, coluna);
                    texto += "\t" + maiusculas(coluna) + "=" + (valor ? valorNoDiario(*valor) : "?");
                }
            }
            tocadas.insert(texto);
        }
    }
    return tocadas;
}

std::string nomeDaOperacao(banco::Operacao operacao) {
    switch (operacao) {
        case banco::Operacao::Insercao:
            return "inclusão";
        case banco::Operacao::Alteracao:
            return "alteração";
        case banco::Operacao::Exclusao:
            return "exclusão";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// A kept run that undid others: the run it undid (its "planilha"), when it may have committed.
bool desfezAlgo(const ExecucaoGuardada& guardada) {
    // For an undo, `planilha` holds the path of the run it undid, as desfazExecucao announces it.
    if (guardada.rotina != kRotinaDesfazer || guardada.simulacao || guardada.planilha.empty()) return false;
    if (guardada.resultado == "concluída") return true;
    // Killed before its report: its commit may have gone if its journal was written.
    std::error_code erro;
    // With `erro` passed, a failing check of the file counts as no journal instead of throwing.
    return guardada.resultado == "não terminou" &&
           std::filesystem::exists(diarioDaExecucao(guardada.arquivo), erro);
}

std::string descricaoDaExecucao(const ExecucaoGuardada& guardada) {
    return fmt::format("{} ({}, {})", guardada.arquivo.filename().string(), guardada.rotina, guardada.quando);
}

}  // namespace

// Carries out the entries from last to first and returns what became of each one. An exception
// leaves the database as it was, because the transaction is rolled back before it goes on.
// `diario` may be null, and then the changes are not journalled.
DesfazerMudancas desfazMudancas(banco::Conexao& conexao, const std::vector<EntradaDoDiario>& entradas,
                                bool simulacao, const std::string& marca, Diario* diario) {
    DesfazerMudancas resultado;
    Desfaz desfaz(conexao);
    // Every table and column checked before anything is written.
    for (const auto& entrada : entradas) {
        // This also fills the table cache, so that the loop below finds every table without going
        // back to the catalogue.
        const auto& tabela = desfaz.tabela(entrada.mudanca.tabela);
        for (const auto& coluna : entrada.mudanca.chave) colunaDoCatalogo(tabela, coluna);
        for (const auto* imagem : {&entrada.mudanca.antes, &entrada.mudanca.depois})
            for (const auto& valor : *imagem) colunaDoCatalogo(tabela, valor.coluna);
    }
    conexao.startTransaction(banco::TTransactionDesc{});
    try {
        // A trigger of the product can tell the undo's statements by this variable.
        desfaz.consulta().open("select rdb$set_context('USER_SESSION', ?, ?) as V from rdb$database",
                               {std::string(kContextoDesfazer), marca.empty() ? std::string("1") : marca});
        desfaz.consulta().close();
        // Last change first: if the run took a value from 10 to 20 and then from 20 to 30, the
        // first entry looks for 20 and finds it only after the second has been undone. The test
        // comes before the decrement, so the unsigned index reaches 0 without wrapping and an
        // empty list does nothing.
        for (std::size_t i = entradas.size(); i-- > 0;) {
            const auto& entrada = entradas[i];
            const auto& mudanca = entrada.mudanca;
            const auto& tabela = desfaz.tabela(mudanca.tabela);
            const bool semChave = mudanca.chave.empty();
            LinhaDesfeita linha;
            linha.entrada = i + 1;
            linha.tabela = tabela.nome;
            linha.chave = textoDaChave(mudanca);
            linha.operacao = mudanca.operacao;
            auto& desfecho = linha.desfecho;
            // The change the undo itself makes, in the journal's form. It is kept only when the
            // outcome is Restaurada.
            banco::Mudanca feita;
            feita.tabela = mudanca.tabela;
            feita.chave = mudanca.chave;
            switch (mudanca.operacao) {
                case banco::Operacao::Alteracao:
                    // The update is both the test and the write: it matches only a row that is
                    // still as the run left it, and the count tells which case this is.
                    if (desfaz.altera(tabela, mudanca.depois, mudanca.antes, semChave) > 0) {
                        desfecho = DesfechoDoDesfazer::Restaurada;
                        linha.texto = "volta a ser como antes da execução";
                        // The two images change places: what the run left is the undo's "before".
                        feita = {mudanca.tabela, banco::Operacao::Alteracao, mudanca.chave, mudanca.depois,
                                 mudanca.antes};
                    } else if (desfaz.conta(tabela, mudanca.antes, nullptr) > 0) {
                        // No row is as the run left it, but one equals the earlier image, so there
                        // is nothing to put back.
                        desfecho = DesfechoDoDesfazer::JaRestaurada;
                        linha.texto = "já está como antes da execução";
                    } else {
                        desfecho = DesfechoDoDesfazer::Mantida;
                        linha.texto = "foi alterada depois da execução: mantida como está";
                    }
                    break;
                case banco::Operacao::Insercao:
                    if (desfaz.exclui(tabela, mudanca.depois, semChave) > 0) {
                        desfecho = DesfechoDoDesfazer::Restaurada;
                        linha.texto = "incluída pela execução: sai do banco";
                        // Taking out a row the run inserted is a deletion, and its image goes in
                        // as the "before" so that undoing the undo can insert it again.
                        feita = {
                            mudanca.tabela, banco::Operacao::Exclusao, mudanca.chave, mudanca.depois, {}};
                    } else if (semChave ? !entrada.confirmada
                                        : desfaz.conta(tabela, mudanca.depois, &mudanca.chave) == 0) {
                        // With a key, this means no row has that key now. Without one, the entry's
                        // confirmation decides: an unconfirmed insertion may never have been
                        // committed, so a missing row is taken as already undone, while for a
                        // confirmed one the row must have changed since.
                        desfecho = DesfechoDoDesfazer::JaRestaurada;
                        linha.texto = "incluída pela execução, já não existe";
                    } else {
                        desfecho = DesfechoDoDesfazer::Mantida;
                        linha.texto = semChave
                                          ? "incluída pela execução, não há mais linha igual a ela: mantida"
                                          : "incluída pela execução, foi alterada depois: mantida como está";
                    }
                    break;
                case banco::Operacao::Exclusao: {
                    // With a key, any row that holds it stands in the way of the insert. Without
                    // one, an equal row may be a legitimate twin, so a confirmed deletion is
                    // always given back. For an unconfirmed one, an equal row is taken as the
                    // deleted row still being there, so as not to insert it twice.
                    const bool existe =
                        semChave ? !entrada.confirmada && desfaz.conta(tabela, mudanca.antes, nullptr) > 0
                                 : desfaz.conta(tabela, mudanca.antes, &mudanca.chave) > 0;
                    if (!existe) {
                        desfaz.insere(tabela, mudanca.antes);
                        desfecho = DesfechoDoDesfazer::Restaurada;
                        linha.texto = "excluída pela execução: volta com todas as colunas";
                        feita = {mudanca.tabela, banco::Operacao::Insercao, mudanca.chave, {}, mudanca.antes};
                    } else if (semChave || desfaz.conta(tabela, mudanca.antes, nullptr) > 0) {
                        // Without a key, `existe` has already compared the whole row. With one,
                        // this second count, on all stored columns, tells the same row from
                        // another that took over its key.
                        desfecho = DesfechoDoDesfazer::JaRestaurada;
                        linha.texto = "excluída pela execução, já existe de novo como era";
                    } else {
                        desfecho = DesfechoDoDesfazer::Mantida;
                        linha.texto =
                            "excluída pela execução, outra linha com a mesma chave foi incluída depois: "
                            "mantida";
                    }
                    break;
                }
            }
            switch (desfecho) {
                case DesfechoDoDesfazer::Restaurada:
                    ++resultado.restauradas;
                    // Kept in the order carried out, so that undoing this undo can walk them
                    // backwards in its turn.
                    resultado.feitas.push_back(std::move(feita));
                    break;
                case DesfechoDoDesfazer::JaRestaurada:
                    ++resultado.jaRestauradas;
                    break;
                case DesfechoDoDesfazer::Mantida:
                    ++resultado.mantidas;
                    break;
            }
            resultado.linhas.push_back(std::move(linha));
        }
        // A simulation runs the same statements and gives them up here, so its outcomes come from
        // the database and not from an estimate.
        if (simulacao) {
            conexao.rollback();
        } else {
            if (diario) {
                std::vector<const banco::Mudanca*> feitas;
                for (const auto& feita : resultado.feitas) feitas.push_back(&feita);
                // The group goes to the journal before the commit and the confirmation after it.
                // An undo killed between the two leaves unconfirmed entries, which the
                // `confirmada` tests above allow for; the other order could leave committed
                // changes that no journal tells of.
                diario->grupo(feitas);
            }
            conexao.commit();
            if (diario) diario->confirmado();
        }
    } catch (...) {
        // The failure may have come when no transaction was open any more. An error of the
        // rollback itself is dropped so that it does not hide the first one.
        if (conexao.inTransaction()) {
            try {
                conexao.rollback();
            } catch (...) {
            }
        }
        // The inner handler has ended by now, so this rethrows the exception that started it all.
        throw;
    }
    return resultado;
}

// Gives the reason why the run cannot be undone, or an empty text when it can. The checks on the
// list of kept runs come first; the journals are read only if those pass.
std::string recusaDoDesfazer(const std::filesystem::path& execucao, const std::string& banco) {
    const auto guardadas = execucoesGuardadas(execucao.parent_path());
    const auto nome = execucao.filename();
    // The file name is enough to find the run, since the list comes from its own folder.
    const auto esta = std::find_if(guardadas.begin(), guardadas.end(),
                                   [&](const ExecucaoGuardada& g) { return g.arquivo.filename() == nome; });
    if (esta == guardadas.end()) return "Não é uma execução guardada em execucoes/: " + execucao.string();
    if (esta->simulacao) return "Esta execução foi uma simulação: não gravou nada no banco de dados";
    // The names are compared only when both are known; a run kept without its database is not
    // refused for that.
    if (!banco.empty() && !esta->banco.empty() && esta->banco != banco)
        return "Esta execução foi feita no banco " + esta->banco + ", não em " + banco +
               ": indique o mesmo banco (--database)";

    // Which kept runs were undone, by which undo; an undo undone in its turn undoes nothing.
    std::map<std::string, const ExecucaoGuardada*> desfeitaPor;  // file name -> the undo
    // Oldest first: an undo comes after the run it undoes.
    for (auto it = guardadas.rbegin(); it != guardadas.rend(); ++it) {
        if (!desfezAlgo(*it)) continue;
        const std::string alvo = std::filesystem::path(it->planilha).filename().string();
        // An undo of an undo gives back what the first one took away.
        if (auto desfazia =
                std::find_if(guardadas.begin(), guardadas.end(),
                             [&](const ExecucaoGuardada& g) { return g.arquivo.filename() == alvo; });
            desfazia != guardadas.end() && desfezAlgo(*desfazia))
            desfeitaPor.erase(std::filesystem::path(desfazia->planilha).filename().string());
        // Take run A, then B that undoes A, then C that undoes B. B enters A as undone; C removes
        // that entry and enters B instead. A can then be undone again, while B counts as undone.
        desfeitaPor[alvo] = &*it;
    }
    const auto desfeita = [&](const ExecucaoGuardada& g) {
        return desfeitaPor.count(g.arquivo.filename().string()) > 0;
    };
    if (const auto por = desfeitaPor.find(nome.string()); por != desfeitaPor.end())
        return "Esta execução já foi desfeita por " + descricaoDaExecucao(*por->second);

    std::error_code erro;
    const auto diario = diarioDaExecucao(execucao);
    if (!std::filesystem::exists(diario, erro)) return {};  // nothing to compare: the undo says so
    const auto tocadas = linhasTocadas(leDiario(diario).entradas);
    // Last in, first out: a later run that changed the same rows is undone first.
    for (const auto& depois : guardadas) {
        // The list runs from newest to oldest, so from this point on there are only this run and
        // earlier ones.
        if (depois.ordem <= esta->ordem) break;
        // A simulation wrote nothing, a run on another database touched other rows, and a run
        // already undone no longer stands in the way.
        if (depois.simulacao || depois.banco != esta->banco || desfeita(depois)) continue;
        // An undo of a run after this one: the two cancel out.
        if (desfezAlgo(depois)) {
            const std::string alvo = std::filesystem::path(depois.planilha).filename().string();
            const auto desfez =
                std::find_if(guardadas.begin(), guardadas.end(),
                             [&](const ExecucaoGuardada& g) { return g.arquivo.filename() == alvo; });
            // If run 5 is to be undone and 8 is the undo of 7, both 7 and 8 are passed over. If 8
            // is the undo of 3, it changed rows after 5 did without cancelling anything later, so
            // it is compared like any other run.
            if (desfez != guardadas.end() && desfez->ordem > esta->ordem) continue;
        }
        const auto seuDiario = diarioDaExecucao(depois.arquivo);
        if (!std::filesystem::exists(seuDiario, erro)) continue;
        const auto suas = linhasTocadas(leDiario(seuDiario).entradas);
        const bool comum =
            std::any_of(suas.begin(), suas.end(), [&](const std::string& l) { return tocadas.count(l) > 0; });
        // The newest run in conflict is the one named, so when there are several the user is led
        // through them from last to first.
        if (comum)
            return "A execução " + descricaoDaExecucao(depois) +
                   ", posterior a esta, alterou as mesmas linhas e não foi desfeita: desfaça-a primeiro";
    }
    return {};
}

// One line for the report, such as "restaurada: CLIENTE ID=5 (alteração: volta a ser como antes da
// execução)".
std::string textoDaLinhaDesfeita(const LinhaDesfeita& linha, bool simulacao) {
    std::string situacao;
    switch (linha.desfecho) {
        case DesfechoDoDesfazer::Restaurada:
            situacao = simulacao ? "seria restaurada" : "restaurada";
            break;
        case DesfechoDoDesfazer::JaRestaurada:
            situacao = "já restaurada";
            break;
        case DesfechoDoDesfazer::Mantida:
            situacao = "mantida";
            break;
    }
    return fmt::format("{}: {} {} ({}: {})", situacao, linha.tabela, linha.chave,
                       nomeDaOperacao(linha.operacao), linha.texto);
}

std::vector<std::string> textoDoDesfazer(const DesfazerMudancas& mudancas, bool simulacao) {
    std::vector<std::string> texto;
    texto.push_back(fmt::format("{}: {}  já restauradas: {}  mantidas (alteradas depois): {}",
                                simulacao ? "Linhas que seriam restauradas" : "Linhas restauradas",
                                mudancas.restauradas, mudancas.jaRestauradas, mudancas.mantidas));
    // Firebird's generators stand outside transactions, so neither this undo nor a rollback winds
    // them back.
    texto.push_back(
        "Os valores dos geradores não voltam atrás: as chaves que a execução tirou deles não são reusadas");
    if (simulacao) texto.push_back("Simulação: nada foi gravado");
    return texto;
}

// A refusal comes back in `recusa` before anything is written. A failure during the undo is
// thrown, but only after the report was saved. A failure to save the report just fills
// `erroAoGuardar`, because by then the database work is over.
ResultadoDoDesfazer desfazExecucao(banco::Conexao& conexao, const std::filesystem::path& execucao,
                                   bool simulacao, bool guardar) {
    ResultadoDoDesfazer resultado;
    const std::string banco = conexao.settings().describeDatabase();
    resultado.recusa = recusaDoDesfazer(execucao, banco);
    if (!resultado.recusa.empty()) return resultado;
    // A run under way on the database (the run to undo itself, maybe) would go on writing beside
    // the undo.
    std::vector<OutraExecucao> outras;
    try {
        outras = outrasExecucoes(conexao);
    } catch (const std::exception&) {
        // The undo fails on its own with the connection's message.
    }
    if (!outras.empty()) {
        resultado.recusa =
            textoDasOutrasExecucoes(outras) +
            " Espere que ela termine: uma execução em andamento continuaria gravando ao lado do "
            "desfazer";
        return resultado;
    }
    const auto arquivoDoDiario = diarioDaExecucao(execucao);
    std::error_code erro;
    if (!std::filesystem::exists(arquivoDoDiario, erro)) {
        resultado.recusa = "Esta execução não tem diário (" + arquivoDoDiario.filename().string() +
                           "): não gravou nada que possa ser desfeito";
        return resultado;
    }
    const auto leitura = leDiario(arquivoDoDiario);
    // The entries that were read are undone even when the journal is cut short; the flag lets the
    // caller tell the user.
    resultado.diarioCortado = leitura.cortado;

    const auto pasta = execucao.parent_path();
    std::filesystem::path anunciada;
    std::optional<Diario> diario;
    if (guardar) {
        // Announced before the database is changed, so that an undo killed halfway is still in the
        // list of runs. The path passed last is what desfezAlgo and recusaDoDesfazer later read as
        // `planilha`.
        anunciada = anunciaExecucao(pasta, kRotinaDesfazer, simulacao, banco, execucao.string());
        // A simulation keeps none of its changes, so it has no journal.
        if (!simulacao) diario.emplace(diarioDaExecucao(anunciada));
    }
    RelatorioExecucao relatorio;
    relatorio.rotina = kRotinaDesfazer;
    relatorio.descricao = "Desfaz a execução " + execucao.filename().string();
    relatorio.simulacao = simulacao;
    relatorio.banco = banco;
    relatorio.origemDoBanco = conexao.settings().databaseOrigin;
    relatorio.planilha = execucao;
    relatorio.inicio = std::chrono::system_clock::now();
    ResumoExecucao resumo;
    resumo.rotina = kRotinaDesfazer;
    resumo.simulacao = simulacao;
    // The duration is taken from the steady clock, which an adjustment of the system time does not
    // disturb; the start and end shown in the report need the system clock.
    const auto inicio = std::chrono::steady_clock::now();
    try {
        resultado.mudancas = desfazMudancas(conexao, leitura.entradas, simulacao,
                                            execucao.filename().string(), diario ? &*diario : nullptr);
        // Set only when desfazMudancas returned, which for a real undo means after its commit.
        resumo.concluida = true;
    } catch (const std::exception& falha) {
        // Held back instead of rethrown so that the failed undo is reported and kept too; the
        // throw comes at the end.
        resumo.erro = falha.what();
        relatorio.erro = falha.what();
    }
    relatorio.concluida = resumo.concluida;
    relatorio.fim = std::chrono::system_clock::now();
    resumo.duracao = std::chrono::steady_clock::now() - inicio;
    // After a failure `mudancas` is still empty, as the assignment never took place, so the report
    // lists no rows.
    for (const auto& linha : resultado.mudancas.linhas) {
        RegistroLinha registro;
        // The number of the journal entry takes the place of a sheet row. As the undo goes
        // backwards, the numbers in the report go down.
        registro.numero = static_cast<int>(linha.entrada);
        registro.chave = linha.tabela + " " + linha.chave;
        registro.mensagem = textoDaLinhaDesfeita(linha, simulacao);
        switch (linha.desfecho) {
            case DesfechoDoDesfazer::Restaurada:
                registro.situacao = simulacao ? Situacao::SeriaAplicada : Situacao::Aplicada;
                registro.linhasAlteradas = 1;
                ++resumo.linhasAplicadas;
                break;
            case DesfechoDoDesfazer::JaRestaurada:
                registro.situacao = Situacao::Ignorada;
                ++resumo.linhasIgnoradas;
                break;
            case DesfechoDoDesfazer::Mantida:
                registro.situacao = Situacao::Listada;
                registro.mostrou = true;
                ++resumo.linhasListadas;
                break;
        }
        ++resumo.linhasLidas;
        relatorio.registros.push_back(std::move(registro));
    }
    if (guardar) {
        try {
            // Ends the Diario, if there is one, before guardaExecucao is called for the same
            // announced run.
            diario.reset();
            resultado.guardada = guardaExecucao(resumo, relatorio, pasta, anunciada);
        } catch (const std::exception& falha) {
            resultado.erroAoGuardar = falha.what();
        }
    }
    // The transaction was rolled back in this case, hence the words added to the message.
    if (!resumo.concluida) throw std::runtime_error(resumo.erro + " (nada foi desfeito)");
    return resultado;
}

}  // namespace principal
