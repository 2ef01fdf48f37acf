#include "gui/DialogoExecucoes.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace gui {

DialogoExecucoes::DialogoExecucoes(QWidget* pai, std::filesystem::path pasta,
                                   std::function<void(const std::filesystem::path&)> abre)
    : QDialog(pai), pasta_(std::move(pasta)), abre_(std::move(abre)) {
    setObjectName("ExecucoesAnteriores");
    setWindowTitle(QString::fromUtf8("Execuções anteriores"));
    execucoes_ = principal::execucoesGuardadas(pasta_);
    const QString pastaNativa = QDir::toNativeSeparators(QString::fromStdString(pasta_.string()));

    auto* layout = new QVBoxLayout(this);
    aviso = new QLabel(this);
    aviso->setWordWrap(true);
    aviso->setTextInteractionFlags(Qt::TextSelectableByMouse);
    aviso->setText(execucoes_.empty() ? QString::fromUtf8("Nenhuma execução guardada em %1").arg(pastaNativa)
                                      : QString::fromUtf8("Relatórios guardados em %1").arg(pastaNativa));
    layout->addWidget(aviso);

    tabela = new QTableWidget(static_cast<int>(execucoes_.size()), 7, this);
    tabela->setHorizontalHeaderLabels({QString::fromUtf8("Início"), QString::fromUtf8("Rotina"),
                                       QString::fromUtf8("Tipo"), QString::fromUtf8("Resultado"),
                                       QString::fromUtf8("Linhas"), QString::fromUtf8("Banco de dados"),
                                       QString::fromUtf8("Planilha")});
    tabela->verticalHeader()->hide();
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < static_cast<int>(execucoes_.size()); ++i) {
        const auto& execucao = execucoes_[static_cast<std::size_t>(i)];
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
            item->setToolTip(coluna >= 4 ? celulas[coluna]
                                         : QString::fromStdString(execucao.arquivo.string()));
            tabela->setItem(i, coluna, item);
        }
    }
    tabela->resizeColumnsToContents();
    // Long paths are cut in the middle (the tooltip holds them whole); the rows' counts stay whole.
    tabela->setTextElideMode(Qt::ElideMiddle);
    tabela->setWordWrap(false);
    for (int coluna = 5; coluna < 7; ++coluna)
        tabela->setColumnWidth(coluna, std::min(tabela->columnWidth(coluna), 200));
    if (!execucoes_.empty()) tabela->selectRow(0);
    connect(tabela, &QTableWidget::cellDoubleClicked, this, [this] { abreSelecionada(); });
    layout->addWidget(tabela, 1);

    auto* botoes = new QDialogButtonBox(this);
    abrir = botoes->addButton(QString::fromUtf8("&Abrir"), QDialogButtonBox::ActionRole);
    abrir->setEnabled(!execucoes_.empty());
    abrirPasta = botoes->addButton(QString::fromUtf8("Abrir a &pasta"), QDialogButtonBox::ActionRole);
    abrirPasta->setEnabled(std::filesystem::is_directory(pasta_));
    auto* fechar = botoes->addButton(QString::fromUtf8("&Fechar"), QDialogButtonBox::RejectRole);
    connect(abrir, &QPushButton::clicked, this, [this] { abreSelecionada(); });
    connect(abrirPasta, &QPushButton::clicked, this, [this] { abre_(pasta_); });
    connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(botoes);
    resize(780, 380);
}

void DialogoExecucoes::abreSelecionada() {
    const int linha = tabela->currentRow();
    if (linha < 0 || linha >= static_cast<int>(execucoes_.size())) return;
    abre_(execucoes_[static_cast<std::size_t>(linha)].arquivo);
}

}  // namespace gui
