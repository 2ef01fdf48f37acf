/*
 * Shows how a run ended: an icon and texts at the top, then a table of the report's records that
 * can be sorted and filtered, then the buttons. The constructor does the work, turning the summary
 * and the report into text and placing a sort and filter proxy between the record model and the
 * view. The model shares ownership of the report, so the records outlive the constructor's
 * parameter. Row numbers in the model are positions in the report, while those in the view are the
 * proxy's and must be mapped. When a record failed, the first such row is selected and scrolled
 * to.
 */
#include "gui/DialogoResumo.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "principal/TextoDaExecucao.h"

namespace gui {

namespace {

QString qt(const std::string& texto) { return QString::fromStdString(texto); }

// The report's records, one per line: the row, what became of it, its key, what it said, the
// database rows it changed.
class ModeloDosRegistros : public QAbstractTableModel {
  public:
    // A role of the model's own, used for sorting, so that numbers compare as numbers while the
    // cells and the filter keep the displayed text.
    static constexpr int kOrdem = Qt::UserRole;

    // The report must not be null. mudancas_ gets one entry per record in the same order, so one
    // row number serves both; this holds because the report is const and the model never adds or
    // removes rows.
    explicit ModeloDosRegistros(std::shared_ptr<const principal::RelatorioExecucao> relatorio, QObject* pai)
        : QAbstractTableModel(pai), relatorio_(std::move(relatorio)) {
        // Written once: a sort or a repaint asks for them many times.
        mudancas_.reserve(relatorio_->registros.size());
        for (const auto& registro : relatorio_->registros)
            mudancas_.push_back(qt(principal::textoDasMudancas(registro.mudancas)));
    }

    // A table has no children: Qt asks with a valid parent for those of a cell, and the answer
    // must be 0.
    int rowCount(const QModelIndex& pai) const override {
        return pai.isValid() ? 0 : static_cast<int>(relatorio_->registros.size());
    }
    int columnCount(const QModelIndex& pai) const override { return pai.isValid() ? 0 : 6; }

    // The section indexes kTitulos unchecked, so the titles must match columnCount() and the cases
    // in data().
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override {
        if (orientacao != Qt::Horizontal || papel != Qt::DisplayRole) return {};
        static const char* const kTitulos[] = {"Linha",    "Situação", "Chave", "Linhas alteradas",
                                               "Mensagem", "Mudanças"};
        return QString::fromUtf8(kTitulos[secao]);
    }

    // Expects a valid index, as the row is used unchecked.
    QVariant data(const QModelIndex& indice, int papel) const override {
        const auto& registro = relatorio_->registros[static_cast<std::size_t>(indice.row())];
        // Sorted by number where the column holds one (the row, the database rows changed).
        if (papel == kOrdem) {
            // Records from before the rows get -1, which puts them ahead of the numbered ones in
            // ascending order.
            if (indice.column() == 0) return registro.antesDasLinhas ? -1 : registro.numero;
            // No statements sorts as -1 and statements that changed nothing as 0, so ascending
            // order gives blank cells, then 0, then 5. The cast is signed so that -1 stays below
            // 0.
            if (indice.column() == 3)
                return registro.instrucoes > 0 ? static_cast<qlonglong>(registro.linhasAlteradas) : -1LL;
            return data(indice, Qt::DisplayRole);
        }
        // The message and the changes can be longer than their columns, and rows do not wrap, so
        // the tooltip holds the full text.
        if (papel == Qt::ToolTipRole && indice.column() == 4) return qt(registro.mensagem);
        if (papel == Qt::ToolTipRole && indice.column() == 5)
            return mudancas_[static_cast<std::size_t>(indice.row())];
        if (papel == Qt::TextAlignmentRole && (indice.column() == 0 || indice.column() == 3))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        // An empty QVariant leaves the remaining roles, such as font and colours, to the view's
        // defaults.
        if (papel != Qt::DisplayRole) return {};
        switch (indice.column()) {
            case 0:
                return registro.antesDasLinhas ? QString::fromUtf8("antes")
                                               : qt(principal::textoDaLinha(registro));
            case 1:
                return qt(std::string(principal::nomeSituacao(registro.situacao)));
            case 2:
                return qt(registro.chave);
            case 3:
                // Blank means that no statement ran for the record; 0 means that statements ran
                // and changed no row.
                return registro.instrucoes > 0 ? QVariant(static_cast<qulonglong>(registro.linhasAlteradas))
                                               : QVariant();
            case 4:
                return qt(registro.mensagem);
            default:
                return mudancas_[static_cast<std::size_t>(indice.row())];
        }
    }

  private:
    std::shared_ptr<const principal::RelatorioExecucao> relatorio_;
    std::vector<QString> mudancas_;  // each record's changes, as the report tells them
};

// A finished run with 3 failed rows gives a warning, with none an information icon. An unfinished
// one gives a warning when sinal is not 0, otherwise the critical icon.
QStyle::StandardPixmap iconeDoResultado(const principal::ResumoExecucao& resumo) {
    // A dry run that ran to its end may have rows that would fail.
    if (resumo.concluida)
        return resumo.linhasComErro > 0 ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
    return resumo.sinal != 0 ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical;
}

// The parent owns the label. Its text can be selected with the mouse, so an error can be copied.
QLabel* texto(QWidget* pai, const char* nome) {
    auto* label = new QLabel(pai);
    label->setObjectName(nome);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// relatorio is moved into the model further down, so whatever reads it through this parameter has
// to come before that point. An empty guardado means the report was not kept; semGuardar then
// supplies the text shown in its place.
DialogoResumo::DialogoResumo(QWidget* pai, const principal::Rotina& rotina,
                             const principal::ResumoExecucao& resumo,
                             std::shared_ptr<const principal::RelatorioExecucao> relatorio,
                             const QString& guardado, const QString& semGuardar)
    : QDialog(pai), guardado_(guardado) {
    setObjectName("Resumo");
    setWindowTitle(QString::fromUtf8("Resumo da execução - %1").arg(qt(resumo.rotina)));
    const auto resumoEmTexto = principal::textoDoResumo(resumo, *relatorio, ',');
    const auto retomadaEmTexto = principal::textoDaRetomada(rotina, resumo);

    auto* layout = new QVBoxLayout(this);
    auto* topo = new QHBoxLayout;
    auto* icone = new QLabel(this);
    icone->setPixmap(style()->standardIcon(iconeDoResultado(resumo)).pixmap(32, 32));
    icone->setAlignment(Qt::AlignTop);
    topo->addWidget(icone);
    auto* textos = new QVBoxLayout;
    resultado = texto(this, "Resultado");
    // font() gives a copy, which has to be set back on the label for the bold to show.
    QFont negrito = resultado->font();
    negrito.setBold(true);
    resultado->setFont(negrito);
    resultado->setText(qt(resumoEmTexto.resultado));
    textos->addWidget(resultado);
    erro = texto(this, "Erro");
    erro->setText(qt(resumo.erro));
    erro->setVisible(!resumo.erro.empty());
    textos->addWidget(erro);
    detalhes = texto(this, "Detalhes");
    QStringList linhas;
    for (const auto& linha : resumoEmTexto.detalhes) linhas << qt(linha);
    detalhes->setText(linhas.join('\n'));
    textos->addWidget(detalhes);
    retomada = texto(this, "Retomada");
    // The list is reused from the details; without clearing it their lines would appear here too.
    linhas.clear();
    for (const auto& linha : retomadaEmTexto.linhas) linhas << qt(linha);
    retomada->setText(linhas.join('\n'));
    retomada->setVisible(!linhas.isEmpty());
    textos->addWidget(retomada);
    historico = texto(this, "Historico");
    historico->setText(
        guardado.isEmpty()
            ? semGuardar
            : QString::fromUtf8("Relatório guardado em %1").arg(QDir::toNativeSeparators(guardado)));
    // Tested on the label's final text, since semGuardar may be empty as well.
    historico->setVisible(!historico->text().isEmpty());
    textos->addWidget(historico);
    topo->addLayout(textos, 1);
    layout->addLayout(topo);

    // The records sort by any column (a click on its title) and are filtered by a text, in one
    // column or in all.
    auto* linhaDoFiltro = new QHBoxLayout;
    auto* rotuloDoFiltro = new QLabel(QString::fromUtf8("&Filtrar:"), this);
    filtro = new QLineEdit(this);
    filtro->setObjectName("Filtro");
    filtro->setClearButtonEnabled(true);
    filtro->setPlaceholderText(
        QString::fromUtf8("texto a procurar, como falhou ou o código de um contribuinte"));
    rotuloDoFiltro->setBuddy(filtro);
    colunaDoFiltro = new QComboBox(this);
    colunaDoFiltro->setObjectName("ColunaDoFiltro");
    // The order matters: entry 0 is the whole table and entry n is column n - 1, so "nas linhas
    // alteradas", entry 4, filters column 3. A new column in the model needs its entry at the same
    // place.
    colunaDoFiltro->addItems({QString::fromUtf8("em todas as colunas"), QString::fromUtf8("na linha"),
                              QString::fromUtf8("na situação"), QString::fromUtf8("na chave"),
                              QString::fromUtf8("nas linhas alteradas"), QString::fromUtf8("na mensagem"),
                              QString::fromUtf8("nas mudanças")});
    linhaDoFiltro->addWidget(rotuloDoFiltro);
    linhaDoFiltro->addWidget(filtro, 1);
    linhaDoFiltro->addWidget(colunaDoFiltro);
    layout->addLayout(linhaDoFiltro);

    // Finds the first failed record in the report's order, or null. The records are contiguous, so
    // subtracting data() from its address gives the model's row: the third record gives 2, and no
    // failure gives -1.
    const auto* primeiraFalha = [&]() -> const principal::RegistroLinha* {
        for (const auto& registro : relatorio->registros)
            if (registro.situacao == principal::Situacao::Falhou) return &registro;
        return nullptr;
    }();
    const int linhaDaFalha =
        primeiraFalha ? static_cast<int>(primeiraFalha - relatorio->registros.data()) : -1;

    registros = new QTableView(this);
    registros->setObjectName("Registros");
    // Last use of relatorio, which is empty after the move. The view is the parent of both the
    // model and the proxy, so they are destroyed with it.
    auto* modelo = new ModeloDosRegistros(std::move(relatorio), registros);
    auto* ordem = new QSortFilterProxyModel(registros);
    ordem->setSourceModel(modelo);
    // The filter role is left at its default, the displayed text, so what the user types is
    // matched against what the cells show.
    ordem->setSortRole(ModeloDosRegistros::kOrdem);
    ordem->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // -1 searches all columns and agrees with the combo box's first entry; its signal does not
    // fire for the initial choice.
    ordem->setFilterKeyColumn(-1);
    registros->setModel(ordem);
    // In the report's order until a title is clicked.
    registros->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the header's indicator, so the indicator has to be
    // cleared first.
    registros->setSortingEnabled(true);
    // The text is taken literally, so a dot or an asterisk matches itself; an empty text shows all
    // records again.
    connect(filtro, &QLineEdit::textChanged, ordem,
            [ordem](const QString& texto) { ordem->setFilterFixedString(texto); });
    // Shifts the entry to a column: 0 becomes -1, the whole table, and 1 becomes column 0.
    connect(colunaDoFiltro, &QComboBox::currentIndexChanged, ordem,
            [ordem](int indice) { ordem->setFilterKeyColumn(indice - 1); });
    registros->verticalHeader()->hide();
    registros->verticalHeader()->setDefaultSectionSize(registros->fontMetrics().height() + 4);
    registros->horizontalHeader()->setStretchLastSection(true);
    registros->setSelectionBehavior(QAbstractItemView::SelectRows);
    registros->setWordWrap(false);
    registros->setColumnWidth(0, 70);
    registros->setColumnWidth(1, 110);
    registros->setColumnWidth(2, 80);
    registros->setColumnWidth(3, 105);
    registros->setColumnWidth(4, 170);
    layout->addWidget(registros, 1);
    // After an error the failing row is selected and in view.
    if (linhaDaFalha >= 0) {
        // The view counts rows in the proxy's order, so the model's index has to be translated. No
        // filter is set yet, so the row is there to be found.
        const QModelIndex falha = ordem->mapFromSource(modelo->index(linhaDaFalha, 0));
        registros->selectRow(falha.row());
        registros->setCurrentIndex(falha);
        // Delayed until the event loop runs, when the dialog has its final size and centring
        // works. The persistent index follows the row if the order changes and turns invalid if
        // the row is filtered out; with the view as context, the call is dropped if the view is
        // destroyed first.
        QTimer::singleShot(0, registros, [this, falha = QPersistentModelIndex(falha)] {
            if (falha.isValid()) registros->scrollTo(falha, QAbstractItemView::PositionAtCenter);
        });
    }

    auto* botoes = new QDialogButtonBox(this);
    // 0 or less means there is nothing to resume, and no button is made. With 120 it reads
    // "Continuar da linha 120", unless the resumption is from the start, when it offers to run
    // again.
    continuaDe_ = retomadaEmTexto.continuaDe;
    if (continuaDe_ > 0) {
        continuar = botoes->addButton(retomadaEmTexto.desdeOInicio()
                                          ? QString::fromUtf8("Executar &de novo")
                                          : QString::fromUtf8("&Continuar da linha %1").arg(continuaDe_),
                                      QDialogButtonBox::ActionRole);
        continuar->setObjectName("Continuar");
    }
    salvar = botoes->addButton(QString::fromUtf8("&Salvar relatório..."), QDialogButtonBox::ActionRole);
    salvar->setObjectName("SalvarRelatorio");
    abrir = botoes->addButton(QString::fromUtf8("&Abrir relatório"), QDialogButtonBox::ActionRole);
    abrir->setObjectName("AbrirRelatorio");
    abrir->setEnabled(!guardado.isEmpty());
    // The disabled button explains itself with the same text as the history label.
    if (guardado.isEmpty()) abrir->setToolTip(semGuardar);
    fechar = botoes->addButton(QString::fromUtf8("&Fechar"), QDialogButtonBox::RejectRole);
    fechar->setObjectName("Fechar");
    // Enter closes the dialog, so it cannot start a new run by accident.
    fechar->setDefault(true);
    // The one button connected here; clicks on the others have to be handled by code that uses the
    // dialog.
    connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(botoes);
    resize(720, 460);
}

}  // namespace gui
