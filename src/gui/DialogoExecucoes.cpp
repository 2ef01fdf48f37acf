/*
 * Lists the runs kept in one folder and lets the user open a report, open the folder or undo a
 * run. preenche() reads the folder into execucoes_ and draws one table row per entry, so the
 * current row number doubles as the index that opening and undoing use. An undo calls the same
 * callback twice, first as a simulation whose rows are shown in a question, then for real once the
 * user agrees, and the list is then read again. Opening and undoing are callbacks given by the
 * caller, while asking and telling are public members whose defaults the constructor sets.
 */
#include "gui/DialogoExecucoes.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace gui {

// The arguments are moved into the members, so the body must read pasta_, desfaz_ and abre_, not
// the parameters. desfaz may be empty, but abre is called without a check and needs a target.
DialogoExecucoes::DialogoExecucoes(QWidget* pai, std::filesystem::path pasta,
                                   std::function<void(const std::filesystem::path&)> abre, Desfaz desfaz)
    : QDialog(pai), pasta_(std::move(pasta)), desfaz_(std::move(desfaz)), abre_(std::move(abre)) {
    setObjectName("ExecucoesAnteriores");
    setWindowTitle(QString::fromUtf8("Execuções anteriores"));
    // Read before the table exists because the notice and the state of the open button depend on
    // whether there are runs.
    execucoes_ = principal::execucoesGuardadas(pasta_);
    const QString pastaNativa = QDir::toNativeSeparators(QString::fromStdString(pasta_.string()));

    auto* layout = new QVBoxLayout(this);
    aviso = new QLabel(this);
    aviso->setWordWrap(true);
    aviso->setTextInteractionFlags(Qt::TextSelectableByMouse);
    aviso->setText(execucoes_.empty() ? QString::fromUtf8("Nenhuma execução guardada em %1").arg(pastaNativa)
                                      : QString::fromUtf8("Relatórios guardados em %1").arg(pastaNativa));
    layout->addWidget(aviso);

    // The seven titles follow the order of celulas in preenche(), which also tests columns by
    // number, so a column added or moved here must change there too. Sorting stays off because a
    // row's position is its index in execucoes_.
    tabela = new QTableWidget(0, 7, this);
    tabela->setHorizontalHeaderLabels({QString::fromUtf8("Início"), QString::fromUtf8("Rotina"),
                                       QString::fromUtf8("Tipo"), QString::fromUtf8("Resultado"),
                                       QString::fromUtf8("Linhas"), QString::fromUtf8("Banco de dados"),
                                       QString::fromUtf8("Planilha")});
    tabela->verticalHeader()->hide();
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->horizontalHeader()->setStretchLastSection(true);
    preenche();
    connect(tabela, &QTableWidget::cellDoubleClicked, this, [this] { abreSelecionada(); });
    layout->addWidget(tabela, 1);

    auto* botoes = new QDialogButtonBox(this);
    abrir = botoes->addButton(QString::fromUtf8("&Abrir"), QDialogButtonBox::ActionRole);
    abrir->setEnabled(!execucoes_.empty());
    abrirPasta = botoes->addButton(QString::fromUtf8("Abrir a &pasta"), QDialogButtonBox::ActionRole);
    // Checked once, when the dialog is built; later changes to the folder do not alter the button.
    abrirPasta->setEnabled(std::filesystem::is_directory(pasta_));
    desfazer =
        botoes->addButton(QString::fromUtf8("&Desfazer esta execução..."), QDialogButtonBox::ActionRole);
    desfazer->setToolTip(QString::fromUtf8(
        "As linhas que a execução alterou voltam a ser como eram antes dela (mostra antes o que fará)"));
    // A std::function without a target converts to false, so a caller that passes no desfaz gets
    // the dialog without this button.
    desfazer->setVisible(static_cast<bool>(desfaz_));
    // With no current row currentRow() is -1, and a dry run has nothing to undo; both disable the
    // button. The upper bound matters while preenche() runs, since it replaces the vector before
    // it changes the table's row count.
    const auto habilitaDesfazer = [this] {
        const int linha = tabela->currentRow();
        desfazer->setEnabled(linha >= 0 && linha < static_cast<int>(execucoes_.size()) &&
                             !execucoes_[static_cast<std::size_t>(linha)].simulacao);
    };
    // preenche() selected the first row before the signal below was connected, so the initial
    // state has to be set by hand.
    habilitaDesfazer();
    connect(tabela, &QTableWidget::currentCellChanged, this, habilitaDesfazer);
    connect(desfazer, &QPushButton::clicked, this, [this] { desfazSelecionada(); });
    auto* fechar = botoes->addButton(QString::fromUtf8("&Fechar"), QDialogButtonBox::RejectRole);
    connect(abrir, &QPushButton::clicked, this, [this] { abreSelecionada(); });
    connect(abrirPasta, &QPushButton::clicked, this, [this] { abre_(pasta_); });
    connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(botoes);
    resize(880, 380);
    // The default question is a modal dialog on the stack, and closing its window counts as a
    // refusal. With no rows to list the undo button is disabled, which leaves cancelling as the
    // way out.
    pergunta = [this](const QString& texto, const QStringList& linhas, const QString& rodape) {
        QDialog caixa(this);
        caixa.setObjectName("PerguntaDesfazer");
        caixa.setWindowTitle(QString::fromUtf8("Desfazer esta execução"));
        auto* layout = new QVBoxLayout(&caixa);
        auto* rotulo = new QLabel(texto, &caixa);
        rotulo->setWordWrap(true);
        layout->addWidget(rotulo);
        auto* lista = new QListWidget(&caixa);
        lista->addItems(linhas);
        layout->addWidget(lista, 1);
        auto* nota = new QLabel(rodape, &caixa);
        nota->setWordWrap(true);
        layout->addWidget(nota);
        auto* botoes = new QDialogButtonBox(&caixa);
        auto* sim = botoes->addButton(QString::fromUtf8("&Desfazer"), QDialogButtonBox::AcceptRole);
        botoes->addButton(QString::fromUtf8("&Cancelar"), QDialogButtonBox::RejectRole);
        sim->setEnabled(!linhas.isEmpty());
        connect(botoes, &QDialogButtonBox::accepted, &caixa, &QDialog::accept);
        connect(botoes, &QDialogButtonBox::rejected, &caixa, &QDialog::reject);
        layout->addWidget(botoes);
        caixa.resize(760, 360);
        return caixa.exec() == QDialog::Accepted;
    };
    // Inside this lambda aviso is the bool parameter, which hides the label of the same name.
    informa = [this](const QString& titulo, const QString& texto, bool aviso) {
        if (aviso)
            QMessageBox::warning(this, titulo, texto);
        else
            QMessageBox::information(this, titulo, texto);
    };
}

// Can be called again on a filled table: setRowCount() drops surplus rows, and setItem() deletes
// the item it replaces.
void DialogoExecucoes::preenche() {
    execucoes_ = principal::execucoesGuardadas(pasta_);
    tabela->setRowCount(static_cast<int>(execucoes_.size()));
    for (int i = 0; i < static_cast<int>(execucoes_.size()); ++i) {
        const auto& execucao = execucoes_[static_cast<std::size_t>(i)];
        // The counts are cut at "  instruções:" and joined with commas: "linhas lidas: 10
        // alteradas: 4  instruções: 8" would become "lidas: 10, alteradas: 4". Without that mark
        // find() gives npos and substr() keeps the whole text. A run with gravadasAte at 12 gets
        // "(gravadas até a linha 12)" after its result; at 0 the result stands alone.
        const QString celulas[] = {
            QString::fromStdString(execucao.quando), QString::fromStdString(execucao.rotina),
            QString::fromUtf8(execucao.simulacao ? "simulação" : "execução"),
            execucao.gravadasAte > 0 ? QString::fromUtf8("%1 (gravadas até a linha %2)")
                                           .arg(QString::fromStdString(execucao.resultado))
                                           .arg(execucao.gravadasAte)
                                     : QString::fromStdString(execucao.resultado),
            // The rows; the statements and the time are in the summary.
            QString::fromStdString(execucao.contagens.substr(0, execucao.contagens.find("  instruções:")))
                .replace(QString::fromUtf8("linhas lidas"), QString::fromUtf8("lidas"))
                .replace(QString::fromUtf8("  "), QString::fromUtf8(", ")),
            QString::fromStdString(execucao.banco), QString::fromStdString(execucao.planilha)};
        for (int coluna = 0; coluna < 7; ++coluna) {
            auto* item = new QTableWidgetItem(celulas[coluna]);
            // From column 4 on the tooltip repeats the cell; the first four columns show the path
            // of the report instead.
            item->setToolTip(coluna >= 4 ? celulas[coluna]
                                         : QString::fromStdString(execucao.arquivo.string()));
            tabela->setItem(i, coluna, item);
        }
    }
    tabela->resizeColumnsToContents();
    // Long paths are cut in the middle (the tooltip holds them whole); the rows' counts stay whole.
    tabela->setTextElideMode(Qt::ElideMiddle);
    tabela->setWordWrap(false);
    // Has to follow resizeColumnsToContents(), which would undo the limit: a database column of
    // 640 pixels drops to 200, while one of 150 keeps its width.
    for (int coluna = 5; coluna < 7; ++coluna)
        tabela->setColumnWidth(coluna, std::min(tabela->columnWidth(coluna), 200));
    if (!execucoes_.empty()) tabela->selectRow(0);
}

// The real pass starts only after a preview that neither threw nor was refused, and a yes to the
// question. The earlier exits skip the refill, since nothing has been written by then.
void DialogoExecucoes::desfazSelecionada() {
    const int linha = tabela->currentRow();
    if (!desfaz_ || linha < 0 || linha >= static_cast<int>(execucoes_.size())) return;
    // A copy, so it does not depend on execucoes_, which preenche() replaces.
    const auto execucao = execucoes_[static_cast<std::size_t>(linha)];
    const QString titulo = QString::fromUtf8("Desfazer esta execução");
    principal::ResultadoDoDesfazer previa;
    try {
        // Caught here because this runs from a button's click, and Qt does not support exceptions
        // leaving a slot.
        previa = desfaz_(execucao.arquivo, true);
    } catch (const std::exception& erro) {
        informa(titulo, QString::fromStdString(erro.what()), true);
        return;
    }
    if (!previa.recusa.empty()) {
        informa(titulo, QString::fromUtf8("Nada foi desfeito: ") + QString::fromStdString(previa.recusa),
                true);
        return;
    }
    QStringList linhas;
    for (const auto& desfeita : previa.mudancas.linhas)
        linhas << QString::fromStdString(principal::textoDaLinhaDesfeita(desfeita, true));
    // Both lines are read without checking the size, so the preview's text must have at least two.
    const auto resumo = principal::textoDoDesfazer(previa.mudancas, true);
    QString rodape = QString::fromStdString(resumo[0]) + "\n" + QString::fromStdString(resumo[1]);
    if (previa.mudancas.mantidas > 0)
        rodape +=
            QString::fromUtf8("\nAs linhas mantidas foram alteradas depois da execução e ficam como estão.");
    const QString texto =
        QString::fromUtf8(
            "Desfazer a execução de %1 iniciada em %2?\nCada linha que ela alterou volta a ser como "
            "era antes dela, tudo numa só transação. Nada foi gravado ainda; isto é o que será feito:")
            .arg(QString::fromStdString(execucao.rotina), QString::fromStdString(execucao.quando));
    if (!pergunta(texto, linhas, rodape)) return;
    try {
        // The undo is worked out anew, and the data may have changed while the question was open.
        // The refusal is therefore checked again, and the final text comes from feito, not from
        // previa.
        const auto feito = desfaz_(execucao.arquivo, false);
        if (!feito.recusa.empty()) {
            informa(titulo, QString::fromUtf8("Nada foi desfeito: ") + QString::fromStdString(feito.recusa),
                    true);
        } else {
            QString resultado;
            for (const auto& l : principal::textoDoDesfazer(feito.mudancas, false))
                resultado += QString::fromStdString(l) + "\n";
            // Rows are named one by one only when they were kept as they are; the others are left
            // to the summary lines above.
            for (const auto& desfeita : feito.mudancas.linhas)
                if (desfeita.desfecho == principal::DesfechoDoDesfazer::Mantida)
                    resultado +=
                        "\n" + QString::fromStdString(principal::textoDaLinhaDesfeita(desfeita, false));
            if (!feito.guardada.empty())
                resultado += QString::fromUtf8("\nExecução guardada: ") +
                             QString::fromStdString(feito.guardada.string());
            informa(titulo, resultado, feito.mudancas.mantidas > 0);
        }
    } catch (const std::exception& erro) {
        informa(titulo, QString::fromStdString(erro.what()), true);
    }
    // Reached after a success, a refusal or an exception in the real pass. When the undo was
    // itself kept as a run, reading the folder again brings it into the list.
    preenche();
}

// Shared by the button and the double click. The range check covers an empty table, where the
// current row is -1.
void DialogoExecucoes::abreSelecionada() {
    const int linha = tabela->currentRow();
    if (linha < 0 || linha >= static_cast<int>(execucoes_.size())) return;
    abre_(execucoes_[static_cast<std::size_t>(linha)].arquivo);
}

}  // namespace gui
