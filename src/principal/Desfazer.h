#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "banco/Conexao.h"
#include "banco/Mudanca.h"
#include "principal/Diario.h"

// Undoing a kept run from its journal: the rows it changed get back what they were before it, in
// one transaction, row by row in the reverse order of the run. A row changed since by someone else
// is left as it is and named; the others go on.
namespace principal {

// The routine name an undo is kept under in execucoes/.
inline constexpr const char* kRotinaDesfazer = "desfazer";
// The context variable (USER_SESSION) set on the undo's connection, so that a trigger can tell its
// statements from the product's own.
inline constexpr const char* kContextoDesfazer = "CONVERSOR_DESFAZ";

enum class DesfechoDoDesfazer {
    Restaurada,    // the row got its image before the run back (or went, or came back)
    JaRestaurada,  // it was already as before the run (also: a change whose commit never came)
    Mantida,       // it was changed since the run: left as it is
};

struct LinhaDesfeita {
    std::size_t entrada = 0;  // the change's place in the journal, from 1
    std::string tabela;
    std::string chave;  // "CODIGO=5", the whole image for a table without a primary key
    banco::Operacao operacao = banco::Operacao::Alteracao;
    DesfechoDoDesfazer desfecho = DesfechoDoDesfazer::Restaurada;
    std::string texto;  // what was (or would be) done, in Portuguese
};

struct DesfazerMudancas {
    std::vector<LinhaDesfeita> linhas;   // in the order they were undone (the journal's reverse)
    std::vector<banco::Mudanca> feitas;  // the undo's own changes, for its journal
    std::size_t restauradas = 0, jaRestauradas = 0, mantidas = 0;
};

// Undoes `entradas` (a journal's, in the run's order) on `conexao` in one transaction, which is
// committed (after `diario`, when given, has the undo's own changes on the disk) or, with
// `simulacao`, rolled back. Every table and column is checked against the database's catalogue
// first. Throws on a database error, after rolling back: then nothing was written.
DesfazerMudancas desfazMudancas(banco::Conexao& conexao, const std::vector<EntradaDoDiario>& entradas,
                                bool simulacao, const std::string& marca, Diario* diario = nullptr);

// Why the kept run `execucao` cannot be undone on the database `banco` (as the runs' summaries
// describe it), looking at the other runs kept beside it; empty when it can: it is a dry run, it was
// undone already, or a later run on the same database that has not been undone changed some of
// the same rows (named).
std::string recusaDoDesfazer(const std::filesystem::path& execucao, const std::string& banco);

// A whole undo: the refusals, the journal, the rows, and the undo kept as a run of its own (its
// report, its summary and its journal) in execucoes/ beside the run, unless `guardar` is false.
struct ResultadoDoDesfazer {
    std::string recusa;  // nothing was done, for this reason
    bool diarioCortado = false;
    DesfazerMudancas mudancas;
    std::filesystem::path guardada;  // the undo's own kept run (empty: not kept)
    std::string erroAoGuardar;
};
ResultadoDoDesfazer desfazExecucao(banco::Conexao& conexao, const std::filesystem::path& execucao,
                                   bool simulacao, bool guardar = true);

// One line of the list the undo shows for a row: "restaurada: CONTRIBUINTES CODIGO=5 (alteração
// desfeita)".
std::string textoDaLinhaDesfeita(const LinhaDesfeita& linha, bool simulacao);
// The closing lines: the counts, and that generators are not rewound.
std::vector<std::string> textoDoDesfazer(const DesfazerMudancas& mudancas, bool simulacao);

}  // namespace principal
