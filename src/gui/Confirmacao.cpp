/*
 * Builds the question asked before a routine runs and the dialogs around it. The question is
 * composed first as one plain string; DialogoDeExecucao then cuts it at the preview marker, the
 * front going to a wrapped label and the rest to a fixed-width box. A change in either row box
 * runs confere(), which takes the rows from linhasPedidas(), asks principal::recusaDasLinhas about
 * them and sets the buttons and messages from the answers. Executar and Simular end in escolhe(),
 * which stores the request in pedido_ before closing; cancelling leaves pedido_ at its defaults,
 * so executar stays false.
 */
#include "gui/Confirmacao.h"

#include <fmt/format.h>

#include <algorithm>

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "principal/Execucao.h"
#include "principal/SobreARotina.h"

namespace gui {

namespace {

// Beyond the last row a workbook can have.
constexpr int kLinhaMaxima = 99'999'999;

// Where the preview starts in the question's text.
constexpr const char* kInicioDaPrevia = "\n\nPrévia da";

}  // namespace

// The preview has to stay the last section, because the dialog moves everything from the first
// "\n\nPrévia da" onwards into the preview box. A section added before it must not contain that
// marker, or the question would be cut there.
std::string textoDaConfirmacao(const principal::Rotina& rotina, const std::string& planilha,
                               const banco::ConnectionSettings& conexao) {
    std::string texto = fmt::format("Executar {}?\n\n{}\n\n", rotina.nome, rotina.descricao);
    if (rotina.lePlanilha()) {
        texto += fmt::format("Planilha: {}\n", planilha);
        texto +=
            fmt::format("Linhas: {} a {} da primeira folha\n", rotina.linhas.primeira, rotina.linhas.ultima);
    }
    texto += fmt::format("Banco de dados: {}\n", conexao.describeDatabase());
    texto += fmt::format("Origem: {}\n", conexao.databaseOrigin);
    // What the routine does before its rows and the columns it reads, as its declaration says.
    if (!rotina.antesDasLinhas.empty()) {
        texto += "\nAntes das linhas:\n";
        for (const auto& passo : rotina.antesDasLinhas) texto += fmt::format("  - {}\n", passo);
    }
    if (!rotina.colunas.empty()) {
        texto += "\nColunas lidas:\n";
        for (const auto& coluna : rotina.colunas)
            texto += fmt::format("  {}: {}\n", coluna.coluna, coluna.uso);
    }
    // Tested before lePlanilha(), because a routine with its own transaction undoes everything
    // even when it reads a workbook. The other two texts differ only in the unit committed: a row
    // of the workbook, or an item when there is none.
    if (rotina.transacao == principal::Transacao::Propria) {
        texto += "\nTudo ou nada: a rotina grava numa transação só; um erro desfaz tudo o que ela fez.";
    } else if (rotina.lePlanilha()) {
        texto +=
            "\nCada linha é gravada inteira ou não é gravada: um erro desfaz a sua linha e para a rotina; "
            "as linhas anteriores ficam gravadas.";
    } else {
        texto +=
            "\nCada item é gravado inteiro ou não é gravado: um erro desfaz o seu item e para a rotina; "
            "os itens anteriores ficam gravados.";
    }
    // The workbook as the routine will read it and what its tables hold now (the dialog shows it
    // in a box of its own).
    texto +=
        "\n\n" + principal::textoDaPrevia(rotina, principal::previaDaPlanilha(rotina, planilha, &conexao));
    return texto;
}

namespace {

// A read-only box of text in a fixed-width font, as wide as its longest line (within `maximo`
// characters) and as tall as its lines (within `linhas`).
QPlainTextEdit* caixaDeTexto(QWidget* pai, const QString& texto, const char* nome, int maximo, int linhas) {
    // The parent owns the box. With a line spacing of 15 pixels and `linhas` at 16, a text of 10
    // lines gets 15 × 11 + 16 = 181 pixels, while one of 40 lines stops at 15 × 16 + 16 = 256 and
    // scrolls. Wrapping is off, so a line wider than `maximo` characters scrolls sideways.
    auto* caixa = new QPlainTextEdit(texto, pai);
    caixa->setObjectName(nome);
    caixa->setReadOnly(true);
    caixa->setLineWrapMode(QPlainTextEdit::NoWrap);
    caixa->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFontMetrics medidas(caixa->font());
    int largura = 0;
    // An empty text still splits into one empty line, so the height never falls to zero lines.
    const QStringList todas = texto.split('\n');
    for (const QString& linha : todas) largura = std::max(largura, medidas.horizontalAdvance(linha));
    largura = std::min(largura, medidas.horizontalAdvance(QString(maximo, 'x')));
    const int altura = medidas.lineSpacing() * std::min(static_cast<int>(todas.size()) + 1, linhas);
    caixa->setMinimumSize(largura + 40, altura + 16);
    return caixa;
}

}  // namespace

DialogoSobreARotina::DialogoSobreARotina(QWidget* pai, const principal::Rotina& rotina) : QDialog(pai) {
    // The name is passed with its length, so the conversion does not depend on a terminating zero.
    setWindowTitle(QString::fromUtf8("Sobre esta rotina: %1")
                       .arg(QString::fromUtf8(rotina.nome.data(), static_cast<int>(rotina.nome.size()))));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        caixaDeTexto(this, QString::fromStdString(principal::sobreARotina(rotina)), "SobreARotina", 104, 36));
    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(botoes);
}

// The routine is kept by reference and read again at each change of the rows, so it must outlive
// the dialog. The widgets are created before the closing confere(), which uses both labels and
// both run buttons.
DialogoDeExecucao::DialogoDeExecucao(QWidget* pai, const principal::Rotina& rotina, const QString& texto,
                                     const PedidoDeExecucao& proposto)
    : QDialog(pai), rotina_(rotina) {
    setWindowTitle(QString::fromUtf8("Confirmar a execução"));
    auto* layout = new QVBoxLayout(this);

    auto* topo = new QHBoxLayout;
    auto* icone = new QLabel(this);
    icone->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    icone->setAlignment(Qt::AlignTop);
    topo->addWidget(icone);
    // The preview goes in a box of its own, in a fixed-width font: its columns line up.
    const qsizetype inicioDaPrevia = texto.indexOf(QString::fromUtf8(kInicioDaPrevia));
    // Without the marker indexOf gives -1; the label then takes the whole text and no preview box
    // is made.
    auto* pergunta = new QLabel(inicioDaPrevia < 0 ? texto : texto.left(inicioDaPrevia), this);
    pergunta->setObjectName("Pergunta");
    pergunta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // As wide as the form: long paths and column notes wrap.
    pergunta->setWordWrap(true);
    // Must come before heightForWidth below, which reads this width to find how tall the wrapped
    // text is.
    pergunta->setFixedWidth(500);
    topo->addWidget(pergunta, 1);
    layout->addLayout(topo);
    topo->setAlignment(pergunta, Qt::AlignLeft);
    // The whole question stays in view above the preview: a wrapped label asks for its height.
    pergunta->setMinimumHeight(pergunta->heightForWidth(pergunta->width()));
    if (inicioDaPrevia >= 0) {
        // The 2 skips the marker's line breaks, so the box starts at "Prévia da".
        auto* previa = caixaDeTexto(this, texto.mid(inicioDaPrevia + 2), "Previa", 104, 16);
        // Fixes the height at what caixaDeTexto worked out; a taller dialog does not stretch the
        // preview, though a wider one still can.
        previa->setMaximumHeight(previa->minimumHeight());
        layout->addWidget(previa);
    }

    // For a routine without a workbook, or with no rows, the two boxes stay null; linhasPedidas()
    // relies on that to tell that no rows can be asked for.
    if (rotina.lePlanilha() && rotina.linhas.total() > 0) {
        auto* linhas = new QHBoxLayout;
        const auto caixa = [&](const char* nome, int valor) {
            auto* spin = new QSpinBox(this);
            spin->setObjectName(nome);
            // Any row can be typed: one outside the routine's is refused with the reason, never
            // changed silently to the nearest bound.
            spin->setRange(1, kLinhaMaxima);
            // Set after the range, since a new spin box stops at 99 and would cut a larger row,
            // and before the connection, since confere() would otherwise run while the labels and
            // buttons are still null.
            spin->setValue(valor);
            spin->setGroupSeparatorShown(false);
            connect(spin, &QSpinBox::valueChanged, this, [this] { confere(); });
            return spin;
        };
        // A proposed 0 stands for the routine's own bound: with rows 2 to 500 and a proposal of
        // 120 and 0, the boxes start at 120 and 500.
        deLinha = caixa("DeLinha", proposto.deLinha > 0 ? proposto.deLinha : rotina.linhas.primeira);
        ateLinha = caixa("AteLinha", proposto.ateLinha > 0 ? proposto.ateLinha : rotina.linhas.ultima);
        auto* de = new QLabel(QString::fromUtf8("Executar da &linha"), this);
        de->setBuddy(deLinha);
        linhas->addWidget(de);
        linhas->addWidget(deLinha);
        linhas->addWidget(new QLabel(QString::fromUtf8("até a linha"), this));
        linhas->addWidget(ateLinha);
        linhas->addStretch(1);
        layout->addLayout(linhas);
    }
    aviso = new QLabel(this);
    aviso->setObjectName("Aviso");
    aviso->setWordWrap(true);
    layout->addWidget(aviso);
    recusa = new QLabel(this);
    recusa->setObjectName("Recusa");
    recusa->setWordWrap(true);
    QPalette vermelho = recusa->palette();
    vermelho.setColor(QPalette::WindowText, Qt::red);
    recusa->setPalette(vermelho);
    layout->addWidget(recusa);

    auto* botoes = new QDialogButtonBox(this);
    executar = botoes->addButton(QString::fromUtf8("&Executar"), QDialogButtonBox::AcceptRole);
    simular = botoes->addButton(QString::fromUtf8("&Simular (não grava)"), QDialogButtonBox::ActionRole);
    cancelar = botoes->addButton(QDialogButtonBox::Cancel);
    executar->setObjectName("Executar");
    simular->setObjectName("Simular");
    simular->setToolTip(QString::fromUtf8(
        "Executa tudo e desfaz no fim: o relatório mostra linha a linha o que a execução faria"));
    // Enter alone does not run a routine.
    for (auto* botao : {executar, simular}) botao->setAutoDefault(false);
    // Cancel is the default and holds the focus, so Enter on the freshly opened dialog cancels.
    cancelar->setDefault(true);
    cancelar->setFocus();
    // The buttons are followed directly, not through the box's accepted signal, because each has
    // to say which kind of run was chosen.
    connect(executar, &QPushButton::clicked, this, [this] { escolhe(false); });
    connect(simular, &QPushButton::clicked, this, [this] { escolhe(true); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(botoes);
    confere();
}

// A box left at the routine's own bound is reported as 0, so typing the first row does not count
// as resuming. With rows 2 to 500, boxes at 2 and 300 give deLinha 0 and ateLinha 300.
PedidoDeExecucao DialogoDeExecucao::linhasPedidas() const {
    PedidoDeExecucao pedido;
    if (!deLinha) return pedido;
    if (deLinha->value() != rotina_.linhas.primeira) pedido.deLinha = deLinha->value();
    if (ateLinha->value() != rotina_.linhas.ultima) pedido.ateLinha = ateLinha->value();
    return pedido;
}

// The same rows are checked twice, as a real run and as a simulation, because the answers may
// differ and each button follows its own. When only the real run is refused, Simular stays enabled
// and the reason is still shown.
void DialogoDeExecucao::confere() {
    const PedidoDeExecucao linhas = linhasPedidas();
    principal::OpcoesExecucao opcoes;
    opcoes.deLinha = linhas.deLinha;
    opcoes.ateLinha = linhas.ateLinha;
    const std::string recusaReal = principal::recusaDasLinhas(rotina_, opcoes);
    opcoes.simulacao = true;
    const std::string recusaSimulada = principal::recusaDasLinhas(rotina_, opcoes);
    executar->setEnabled(recusaReal.empty());
    simular->setEnabled(recusaSimulada.empty());
    // The real run's reason comes first; the simulation's appears only when the real run is
    // allowed.
    recusa->setText(QString::fromStdString(recusaReal.empty() ? recusaSimulada : recusaReal));
    recusa->setVisible(!recusa->text().isEmpty());
    // What a run from a later row, or up to an earlier one, means.
    QStringList avisos;
    // Shown only when a real run is accepted, since it speaks of continuing an earlier run.
    if (linhas.deLinha > 0 && recusaReal.empty())
        avisos << QString::fromUtf8("Da linha %1: continua uma execução que parou%2.")
                      .arg(linhas.deLinha)
                      .arg(rotina_.antesDasLinhas.empty()
                               ? QString()
                               : QString::fromUtf8(
                                     "; o que a rotina faz antes das linhas não é feito de novo"));
    if (linhas.ateLinha > 0) avisos << QString::fromUtf8("Para depois da linha %1.").arg(linhas.ateLinha);
    // Said only of rows that can be walked.
    if (!recusaReal.empty() && !recusaSimulada.empty()) avisos.clear();
    aviso->setText(avisos.join(' '));
    aviso->setVisible(!avisos.isEmpty());
}

// The rows are read before accept() closes the dialog, so the caller finds the complete request in
// pedido() afterwards.
void DialogoDeExecucao::escolhe(bool simulacao) {
    pedido_ = linhasPedidas();
    pedido_.executar = true;
    pedido_.simulacao = simulacao;
    accept();
}

}  // namespace gui
