#include "gui/JanelaPrincipal.h"

#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include "gui/DialogoConfiguracoes.h"
#include "principal/Relatorio.h"

namespace gui {

namespace {

// The form's font is "MS Sans Serif", 11 px; where it is missing a close sans-serif of the same
// pixel size stands in, so nothing moves.
QFont fonteDoFormulario() {
    QFont fonte;
    fonte.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Liberation Sans", "DejaVu Sans"});
    fonte.setStyleHint(QFont::SansSerif);
    fonte.setPixelSize(11);
    return fonte;
}

QFont negrito19(const QFont& base) {
    QFont fonte = base;
    fonte.setBold(true);
    fonte.setPixelSize(19);
    return fonte;
}

QLabel* rotulo(QWidget* pai, const char* nome, const char* texto, int esquerda, int topo, const QFont& fonte,
               bool vermelho) {
    auto* label = new QLabel(QString::fromUtf8(texto), pai);
    label->setObjectName(nome);
    label->setFont(fonte);
    if (vermelho) {
        QPalette paleta = label->palette();
        paleta.setColor(QPalette::WindowText, Qt::red);
        label->setPalette(paleta);
    }
    label->move(esquerda, topo);
    label->adjustSize();
    return label;
}

// A static text keeps its place and size; where the stand-in font is wider than the form's own,
// the text is drawn a little smaller instead of being cut.
void cabeNoTamanho(QLabel* texto) {
    QFont fonte = texto->font();
    while (fonte.pixelSize() > 8 && QFontMetrics(fonte).horizontalAdvance(texto->text()) > texto->width())
        fonte.setPixelSize(fonte.pixelSize() - 1);
    texto->setFont(fonte);
}

}  // namespace

JanelaPrincipal::JanelaPrincipal(std::filesystem::path arquivoConfiguracao)
    : arquivoConfiguracao_(std::move(arquivoConfiguracao)), display_(this) {
    setWindowTitle(QString::fromUtf8("Sistema de Conversão do YRA 7"));
    setFont(fonteDoFormulario());
    criaControles();

    principal::ConfiguracaoForm configuracao;
    QString erroConfiguracao;
    try {
        if (std::filesystem::exists(arquivoConfiguracao_))
            configuracao = principal::ConfiguracaoForm::carrega(arquivoConfiguracao_);
    } catch (const std::exception& erro) {
        erroConfiguracao = QString::fromStdString(erro.what());
    }
    form_ = std::make_unique<principal::TFPrincipal>(display_, configuracao);
    principal::FPrincipal = form_.get();
    form_->FormCreate();

    criaMenus();
    escolhePlanilha = [this](const principal::Rotina& rotina) {
        return QFileDialog::getOpenFileName(
            this, QString::fromUtf8(rotina.nome.data(), rotina.nome.size()), {},
            QString::fromUtf8("Planilhas (*.xls *.xlsx);;Todos os arquivos (*)"));
    };
    escolheArquivoDoRelatorio = [this] {
        return QFileDialog::getSaveFileName(
            this, QString::fromUtf8("Salvar o relatório da última execução"), {},
            QString::fromUtf8("Planilha (*.xlsx);;Texto separado por ponto e vírgula (*.csv)"));
    };
    // The menu bar sits above the form's client area, which keeps its own size.
    setFixedSize(sizeHint());
    if (const QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
    if (!erroConfiguracao.isEmpty()) display_.showError(erroConfiguracao.toStdString());
}

JanelaPrincipal::~JanelaPrincipal() {
    if (principal::FPrincipal == form_.get()) principal::FPrincipal = nullptr;
}

void JanelaPrincipal::criaControles() {
    areaCliente = new QWidget(this);
    areaCliente->setObjectName("FPrincipal");
    areaCliente->setFixedSize(538, 542);
    areaCliente->setAutoFillBackground(true);
    QPalette paleta = areaCliente->palette();
    paleta.setColor(QPalette::Window, paleta.color(QPalette::Button));  // the button-face colour
    areaCliente->setPalette(paleta);
    setCentralWidget(areaCliente);

    const QFont base = fonteDoFormulario();
    const QFont destaque = negrito19(base);
    Label1 = rotulo(areaCliente, "Label1", "0", 16, 224, destaque, true);
    Label3 = rotulo(areaCliente, "Label3", "DE", 160, 224, destaque, true);
    Label4 = rotulo(areaCliente, "Label4", "0", 216, 222, destaque, true);
    Label5 = rotulo(areaCliente, "Label5", "0", 16, 278, destaque, true);
    Label2 = rotulo(areaCliente, "Label2", "0", 112, 146, destaque, true);

    StaticText2 = rotulo(areaCliente, "StaticText2", "Executado:", 29, 153, base, false);
    StaticText2->setFixedSize(58, 17);
    StaticText1 = rotulo(areaCliente, "StaticText1", "Conversão Prefeitura Municipal de Bravela", 64, 96,
                         destaque, false);
    StaticText1->setFixedSize(403, 28);
    cabeNoTamanho(StaticText1);
    cabeNoTamanho(StaticText2);

    Button1 = new QPushButton(QString::fromUtf8("Converte"), areaCliente);
    Button1->setObjectName("Button1");
    Button1->setGeometry(104, 176, 329, 33);
    Button1->setFocus();

    ListBox1 = new QListWidget(areaCliente);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setGeometry(16, 328, 505, 206);
    ListBox1->setStyleSheet("QListWidget::item { height: 13px; }");

    QWidget::setTabOrder(Button1, ListBox1);  // the button comes first

    display_.bindLabel("Label1", Label1);
    display_.bindLabel("Label2", Label2);
    display_.bindLabel("Label3", Label3);
    display_.bindLabel("Label4", Label4);
    display_.bindLabel("Label5", Label5);
    display_.bindList(ListBox1);

    connect(Button1, &QPushButton::clicked, this, [this] { form_->Button1Click(); });
}

void JanelaPrincipal::criaMenus() {
    QMenu* rotinas = menuBar()->addMenu(QString::fromUtf8("&Rotinas"));
    using principal::Subsistema;
    for (Subsistema subsistema : {Subsistema::Contribuintes, Subsistema::Recadastramento,
                                  Subsistema::DividasEProcessos, Subsistema::Referencias}) {
        const auto nome = principal::nomeSubsistema(subsistema);
        QMenu* submenu = rotinas->addMenu(QString::fromUtf8(nome.data(), static_cast<int>(nome.size())));
        for (const auto& rotina : principal::catalogo()) {
            if (rotina.subsistema != subsistema) continue;
            // The name an operator knows from the manual, and what the routine does.
            QString texto =
                QString::fromUtf8(rotina.nome.data(), static_cast<int>(rotina.nome.size())) +
                QString::fromUtf8(" — ") +
                QString::fromUtf8(rotina.descricao.data(), static_cast<int>(rotina.descricao.size()));
            if (rotina.lePlanilha()) texto += "...";
            QAction* acao = submenu->addAction(texto);
            acao->setObjectName(QString::fromUtf8(rotina.nome.data(), static_cast<int>(rotina.nome.size())));
            acao->setStatusTip(
                QString::fromUtf8(rotina.descricao.data(), static_cast<int>(rotina.descricao.size())));
            acao->setToolTip(acao->statusTip());
            acao->setEnabled(rotina.disponivel());
            const principal::Rotina* escolhida = &rotina;
            connect(acao, &QAction::triggered, this, [this, escolhida] { executaRotina(*escolhida); });
        }
    }
    rotinas->addSeparator();
    QAction* relatorio = rotinas->addAction(QString::fromUtf8("Salvar &relatório da última execução..."));
    relatorio->setObjectName("SalvaRelatorio");
    connect(relatorio, &QAction::triggered, this, [this] { salvaRelatorio(); });

    QAction* configuracoes = menuBar()->addAction(QString::fromUtf8("&Configurações..."));
    configuracoes->setObjectName("Configuracoes");
    connect(configuracoes, &QAction::triggered, this, [this] { abreConfiguracoes(); });
}

void JanelaPrincipal::executaRotina(const principal::Rotina& rotina) {
    std::string planilha;
    if (rotina.lePlanilha()) {
        const QString escolhida = escolhePlanilha(rotina);
        if (escolhida.isEmpty()) return;  // the dialog was cancelled
        planilha = escolhida.toStdString();
    }
    form_->Executa(rotina, planilha);
}

void JanelaPrincipal::salvaRelatorio() {
    const auto& relatorio = form_->UltimoRelatorio();
    if (relatorio.rotina.empty()) {
        display_.showMessage("Nenhuma rotina foi executada ainda: não há relatório para salvar");
        return;
    }
    const QString escolhido = escolheArquivoDoRelatorio();
    if (escolhido.isEmpty()) return;  // the dialog was cancelled
    std::filesystem::path destino = escolhido.toStdString();
    if (!principal::formatoDeRelatorioConhecido(destino)) destino += ".xlsx";
    try {
        principal::gravaRelatorio(relatorio, destino);
        display_.showMessage("Relatório gravado: " + destino.string());
    } catch (const std::exception& erro) {
        display_.showError(erro.what());
    }
}

void JanelaPrincipal::recarregaConfiguracao() {
    form_->setConfiguracao(principal::ConfiguracaoForm::carrega(arquivoConfiguracao_));
}

void JanelaPrincipal::abreConfiguracoes() {
    DialogoConfiguracoes dialogo(this, form_->configuracao(), arquivoConfiguracao_);
    if (dialogo.exec() != QDialog::Accepted) return;
    try {
        dialogo.grava();
        recarregaConfiguracao();
    } catch (const std::exception& erro) {
        display_.showError(erro.what());
    }
}

}  // namespace gui
