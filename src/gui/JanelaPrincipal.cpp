#include "gui/JanelaPrincipal.h"

#include <Versao.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>
#include <thread>

#include "banco/DatabaseError.h"
#include "gui/Confirmacao.h"
#include "gui/DialogoConfiguracoes.h"
#include "gui/DialogoExecucoes.h"
#include "principal/Diario.h"
#include "principal/HistoricoDeExecucoes.h"
#include "principal/OutrasExecucoes.h"
#include "principal/Relatorio.h"
#include "principal/SobreARotina.h"
#include "principal/TextoDaExecucao.h"

namespace gui {

namespace {

// The form's font is "MS Sans Serif", 11 px; where it is missing a close sans-serif of the same
// pixel size stands in, so nothing moves.
QFont fonteDoFormulario() {
    // The size is given in pixels, not points, so the fixed coordinates in criaControles fit the
    // text whatever the screen's resolution setting.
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

// Places a label at fixed coordinates and sizes it to its text. Callers that need a fixed size set
// it afterwards, which overrides the size given here.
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

// A string_view need not end in a null character, so the length is passed along with the pointer.
QString qt(std::string_view texto) { return QString::fromUtf8(texto.data(), static_cast<int>(texto.size())); }

// The user's own preferences of the form (the folders its file dialogs last opened), kept apart
// from the settings file, which the command line reads too and which holds only known keys.
std::unique_ptr<QSettings> preferencias() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "ConversaoYRA7",
                                       "ConversaoBravela");
}

// A static text keeps its place and size; where the stand-in font is wider than the form's own,
// the text is drawn a little smaller instead of being cut.
void cabeNoTamanho(QLabel* texto) {
    // Takes one pixel off at a time until the text fits or the size reaches 8, where it stops even
    // if the text is still too wide. It measures against the label's width, so the label must have
    // its fixed size before the call.
    QFont fonte = texto->font();
    while (fonte.pixelSize() > 8 && QFontMetrics(fonte).horizontalAdvance(texto->text()) > texto->width())
        fonte.setPixelSize(fonte.pixelSize() - 1);
    texto->setFont(fonte);
}

}  // namespace

// A file named by the environment is marked as required, so its absence is an error. The
// conventional one is optional, and its absence leaves the built-in settings in force.
FonteDaConfiguracao FonteDaConfiguracao::padrao() {
    const bool doAmbiente = principal::ConfiguracaoForm::indicadoPeloAmbiente();
    return {principal::ConfiguracaoForm::arquivoPadrao(), doAmbiente,
            doAmbiente ? "CONVERSOR_CONFIG" : "pasta de trabalho"};
}

std::string FonteDaConfiguracao::descricao() const {
    std::string texto = "\"" + arquivo.string() + "\"";
    if (!indicadaPor.empty()) texto += " (" + indicadaPor + ")";
    return texto;
}

// A path given outright counts as required, and with no note on who indicated it the description
// shows the path alone.
JanelaPrincipal::JanelaPrincipal(std::filesystem::path arquivoConfiguracao)
    : JanelaPrincipal(FonteDaConfiguracao{std::move(arquivoConfiguracao), true, {}}) {}

JanelaPrincipal::JanelaPrincipal(FonteDaConfiguracao fonte) : fonte_(std::move(fonte)), display_(this) {
    setWindowTitle(QString::fromUtf8("Sistema de Conversão do YRA 7"));
    setFont(fonteDoFormulario());
    criaControles();

    form_ = std::make_unique<principal::TFPrincipal>(display_, leConfiguracao());
    principal::FPrincipal = form_.get();
    form_->FormCreate();

    criaMenus();
    criaBarraDeEstado();
    escolhePlanilha = [this](const principal::Rotina& rotina) {
        // Titled by what to pick: "Planilha para cnae".
        return QFileDialog::getOpenFileName(
            this, QString::fromUtf8("Planilha para %1").arg(qt(rotina.nome)), pastaDaRotina(rotina),
            QString::fromUtf8("Planilhas (*.xls *.xlsx);;Todos os arquivos (*)"));
    };
    escolheArquivoDoRelatorio = [this] {
        return QFileDialog::getSaveFileName(
            this, QString::fromUtf8("Salvar o relatório da última execução"), pasta("relatorio"),
            QString::fromUtf8("Planilha (*.xlsx);;Texto separado por ponto e vírgula (*.csv)"));
    };
    confirmaExecucao = [this](const principal::Rotina& rotina, const QString& texto,
                              const PedidoDeExecucao& proposto) {
        DialogoDeExecucao dialogo(this, rotina, texto, proposto);
        dialogo.exec();
        return dialogo.pedido();
    };
    confirmaOutraExecucao = [this](const QString& texto) {
        return QMessageBox::question(this, QString::fromUtf8("Outra execução no mesmo banco"), texto,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    mostraSobreARotina = [this](const principal::Rotina& rotina) {
        DialogoSobreARotina dialogo(this, rotina);
        dialogo.exec();
    };
    abreArquivo = [](const std::filesystem::path& arquivo) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(arquivo.string())));
    };
    display_.aoProgredir = [this](const principal::Progresso& progresso) { mostraProgresso(progresso); };
    // The menu bar sits above the form's client area, which keeps its own size; the status bar
    // below it.
    setFixedSize(sizeHint());
    if (const QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
    // Said once the window is on the screen (and after a test has put its recorder in place).
    if (!erroDeConfiguracao_.isEmpty())
        QTimer::singleShot(0, this, [this] {
            if (!erroDeConfiguracao_.isEmpty()) display_.showError(textoDaRecusa().toStdString());
        });
}

// A run keeps the window alive until it has ended (executa waits for it, and closing the window
// during a run only cancels it): the form core is never destroyed under a running routine.
JanelaPrincipal::~JanelaPrincipal() {
    // The global is cleared only if it still points to this window's core; another window may have
    // put its own there since.
    if (principal::FPrincipal == form_.get()) principal::FPrincipal = nullptr;
}

// Reports its outcome in two ways: the settings are returned, and erroDeConfiguracao_ is left
// empty on success or holding the message on failure. On failure the returned settings are mere
// defaults, so callers must look at the error before using them.
principal::ConfiguracaoForm JanelaPrincipal::leConfiguracao() {
    erroDeConfiguracao_.clear();
    try {
        // Only the conventional file may be absent.
        auto configuracao = fonte_.obrigatoria
                                ? principal::ConfiguracaoForm::carrega(fonte_.arquivo)
                                : principal::ConfiguracaoForm::carregaSeExistir(fonte_.arquivo);
        // The password a server needs is checked now, as the command line does before a run.
        configuracao.conexao.checkPassword();
        return configuracao;
    } catch (const std::exception& erro) {
        erroDeConfiguracao_ = QString::fromStdString(erro.what());
        return {};
    }
}

// The file description is put in by arg on the last literal alone, so a percent sign inside the
// error message is not taken for a placeholder.
QString JanelaPrincipal::textoDaRecusa() const {
    return QString::fromUtf8("Nenhuma rotina é executada enquanto as configurações tiverem erro:\n\n") +
           erroDeConfiguracao_ +
           QString::fromUtf8(
               "\n\nCorrija o arquivo de configuração %1 (ou use Configurações...) e tente de novo.")
               .arg(QString::fromStdString(fonte_.descricao()));
}

bool JanelaPrincipal::configuracaoUtilizavel() {
    // Read again before every run: a file edited while the form was open is the one the question
    // names and the run uses.
    recarregaConfiguracao();
    if (erroDeConfiguracao_.isEmpty()) return true;
    display_.showError(textoDaRecusa().toStdString());
    return false;
}

PedidoDeExecucao JanelaPrincipal::confirma(const principal::Rotina& rotina, const std::string& planilha,
                                           const PedidoDeExecucao& proposto) {
    const std::string texto = textoDaConfirmacao(rotina, planilha, form_->configuracao().conexao);
    return confirmaExecucao(rotina, QString::fromStdString(texto), proposto);
}

// Lays out the form at fixed pixel positions and then binds the labels and the list to display_ by
// name, which is how the form core reaches them. A renamed or unbound label would no longer
// receive the core's text.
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
    // Done after setFixedSize, whose width is the limit the text has to fit.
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

    connect(Button1, &QPushButton::clicked, this, [this] { executaBotao(); });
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
    QAction* anteriores = rotinas->addAction(QString::fromUtf8("&Execuções anteriores..."));
    anteriores->setObjectName("ExecucoesAnteriores");
    connect(anteriores, &QAction::triggered, this, [this] { mostraExecucoesAnteriores(); });

    QAction* configuracoes = menuBar()->addAction(QString::fromUtf8("&Configurações..."));
    configuracoes->setObjectName("Configuracoes");
    connect(configuracoes, &QAction::triggered, this, [this] { abreConfiguracoes(); });

    QMenu* ajuda = menuBar()->addMenu(QString::fromUtf8("A&juda"));
    QAction* sobre = ajuda->addAction(QString::fromUtf8("&Sobre o Sistema de Conversão..."));
    sobre->setObjectName("Sobre");
    connect(sobre, &QAction::triggered, this, [this] { display_.showMessage(textoSobre().toStdString()); });
    // What a routine reads, writes and does before its rows, before any workbook is chosen.
    QMenu* sobreARotina = ajuda->addMenu(QString::fromUtf8("Sobre esta &rotina"));
    sobreARotina->setObjectName("SobreEstaRotina");
    for (Subsistema subsistema : {Subsistema::Contribuintes, Subsistema::Recadastramento,
                                  Subsistema::DividasEProcessos, Subsistema::Referencias}) {
        const auto nome = principal::nomeSubsistema(subsistema);
        QMenu* submenu = sobreARotina->addMenu(QString::fromUtf8(nome.data(), static_cast<int>(nome.size())));
        for (const auto& rotina : principal::catalogo()) {
            if (rotina.subsistema != subsistema) continue;
            const QString nomeDaRotina =
                QString::fromUtf8(rotina.nome.data(), static_cast<int>(rotina.nome.size()));
            QAction* acao = submenu->addAction(nomeDaRotina + "...");
            acao->setObjectName("Sobre:" + nomeDaRotina);
            const principal::Rotina* escolhida = &rotina;
            connect(acao, &QAction::triggered, this, [this, escolhida] { mostraSobreARotina(*escolhida); });
        }
    }
}

void JanelaPrincipal::criaBarraDeEstado() {
    auto* linhas = new QWidget(this);
    auto* layout = new QVBoxLayout(linhas);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(0);
    const auto linha = [&](const char* nome) {
        auto* label = new QLabel(linhas);
        label->setObjectName(nome);
        // Long paths are cut in the middle to the window's width; they never widen the window.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
        return label;
    };
    // The run's progress: the bar and "Cancelar", and a line that says where the run stands.
    auto* andamento = new QHBoxLayout;
    andamento->setSpacing(6);
    barraDeProgresso = new QProgressBar(linhas);
    barraDeProgresso->setObjectName("Progresso");
    // A range of 0 to 1 at value 0 draws an empty bar. Minimum and maximum both 0 would make Qt
    // draw the moving "busy" bar instead.
    barraDeProgresso->setRange(0, 1);
    barraDeProgresso->setValue(0);
    barraDeProgresso->setFormat("%p%");
    barraDeProgresso->setMaximumHeight(18);
    andamento->addWidget(barraDeProgresso, 1);
    cancelar = new QPushButton(QString::fromUtf8("Cancelar"), linhas);
    cancelar->setObjectName("Cancelar");
    cancelar->setToolTip(QString::fromUtf8(
        "Para a execução antes da próxima linha (Esc): as linhas anteriores ficam gravadas"));
    cancelar->setEnabled(false);
    // A click on "Cancelar" leaves the keyboard focus where it was, and Tab skips the button; Esc
    // does its work from the keyboard.
    cancelar->setFocusPolicy(Qt::NoFocus);
    connect(cancelar, &QPushButton::clicked, this, [this] { cancela(); });
    andamento->addWidget(cancelar);
    layout->addLayout(andamento);
    textoDoProgresso = linha("TextoDoProgresso");
    textoDoProgresso->setText(QString::fromUtf8("Nenhuma rotina em execução"));
    // Esc is a shortcut of the window, so it works whichever control has the focus; without a run
    // it does nothing.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] {
        if (emExecucao_) cancela();
    });

    statusBanco = linha("StatusBanco");
    statusOrigem = linha("StatusOrigem");
    statusPlanilha = linha("StatusPlanilha");
    statusBar()->setSizeGripEnabled(false);
    // Menu hints still show over these lines while a menu is open.
    statusBar()->addWidget(linhas, 1);
    atualizaBarraDeEstado();
}

// Composes the three lines either from the pending error or from the settings in force, then
// writes them to the labels in one loop. It must run after each reload, as recarregaConfiguracao
// does, or the bar would go on describing the old settings.
void JanelaPrincipal::atualizaBarraDeEstado() {
    std::string banco, origem, planilha;
    const bool comErro = !erroDeConfiguracao_.isEmpty();
    if (comErro) {
        banco = "Configurações com erro: nenhuma rotina é executada até que sejam corrigidas";
        origem = erroDeConfiguracao_.toStdString();
        // The line below names the file: the error starts at its line number.
        const std::string doArquivo = "Arquivo de configuração \"" + fonte_.arquivo.string() + "\", l";
        // With the name removed, a message that begins 'Arquivo de configuração "x.ini", linha 3'
        // becomes "Linha 3", which leaves more of the narrow line for the error itself.
        if (origem.starts_with(doArquivo)) origem = "L" + origem.substr(doArquivo.size());
        planilha = "Arquivo de configuração: " + fonte_.descricao();
    } else {
        const auto& configuracao = form_->configuracao();
        const auto& conexao = configuracao.conexao;
        banco = "Banco de dados: " + conexao.describeDatabase();
        // The origin differs from that of default-built settings when something set the database
        // explicitly. If it does not, the line says whether the file exists without naming a
        // database or is not there at all.
        const bool doArquivo = conexao.databaseOrigin != banco::ConnectionSettings().databaseOrigin;
        origem = "Origem: " + conexao.databaseOrigin;
        if (doArquivo && !fonte_.indicadaPor.empty()) {
            origem += " (" + fonte_.indicadaPor + ")";
        } else if (!doArquivo && std::filesystem::exists(fonte_.arquivo)) {
            origem += " (" + fonte_.descricao() + " não define o banco)";
        } else if (!doArquivo) {
            origem += " (não há arquivo de configuração " + fonte_.descricao() + ")";
        }
        planilha = "Planilha do botão Converte: " + configuracao.planilhaBotao;
        if (configuracao.planilhaBotao == principal::ConfiguracaoForm::kPlanilhaBotao)
            planilha += " (padrão embutido)";
    }
    // The client area is fixed at 538 pixels, so the text is cut to 526.
    const int largura = areaCliente->width() - 12;
    for (auto [label, texto] :
         {std::pair{statusBanco, banco}, {statusOrigem, origem}, {statusPlanilha, planilha}}) {
        // An error may span several lines, but the label has room for one; the tooltip carries the
        // whole text. split returns at least one part, so front is valid for an empty text too.
        const QString completo = QString::fromStdString(texto).split('\n').front();
        label->setText(label->fontMetrics().elidedText(completo, Qt::ElideMiddle, largura));
        label->setToolTip(QString::fromStdString(texto));
        QPalette paleta = label->palette();
        // The colour is set in both cases, so the red goes away once the settings are corrected.
        paleta.setColor(QPalette::WindowText,
                        comErro ? QColor(Qt::red) : palette().color(QPalette::WindowText));
        label->setPalette(paleta);
    }
    QFont fonte = statusBanco->font();
    fonte.setBold(comErro);
    statusBanco->setFont(fonte);
}

QString JanelaPrincipal::textoSobre() const {
    return QString::fromUtf8(
               "Sistema de Conversão do YRA 7\nVersão %1 (ConversaoBravela, Qt %2)\n\n"
               "Configurações: %3\nLinha de comando: conversor --help")
        .arg(QString::fromUtf8(conversor::kVersao), QString::fromUtf8(qVersion()),
             QString::fromStdString(fonte_.descricao()));
}

// Gives an empty text when no folder was remembered under this key, and the file dialog then
// chooses where to open.
QString JanelaPrincipal::pasta(const QString& chave) const {
    return preferencias()->value("pastas/" + chave).toString();
}

void JanelaPrincipal::lembraPasta(const QString& chave, const QString& arquivo) {
    // Keeps the folder, not the file. Each routine has its own key, its name, and the report uses
    // "relatorio", so the dialogs do not disturb one another.
    preferencias()->setValue("pastas/" + chave, QFileInfo(arquivo).absolutePath());
}

QString JanelaPrincipal::pastaDaRotina(const principal::Rotina& rotina) const {
    return pasta(qt(rotina.nome));
}

void JanelaPrincipal::executaBotao() {
    if (!livre() || !configuracaoUtilizavel()) return;
    // The routine Button1Click runs, on the button's workbook.
    const principal::Rotina* rotina = principal::encontraRotina("UnificaCadastroDuplicados");
    if (!rotina) return;
    const std::string planilha = form_->configuracao().planilhaBotao;
    const PedidoDeExecucao pedido = confirma(*rotina, planilha);
    if (pedido.executar) executa(*rotina, planilha, pedido);
}

void JanelaPrincipal::executaRotina(const principal::Rotina& rotina) {
    if (!livre() || !configuracaoUtilizavel()) return;
    std::string planilha;
    if (rotina.lePlanilha()) {
        const QString escolhida = escolhePlanilha(rotina);
        if (escolhida.isEmpty()) return;  // the dialog was cancelled
        lembraPasta(qt(rotina.nome), escolhida);
        planilha = escolhida.toStdString();
    }
    const PedidoDeExecucao pedido = confirma(rotina, planilha);
    if (pedido.executar) executa(rotina, planilha, pedido);
}

void JanelaPrincipal::continua() {
    if (!livre() || !ultimaRotina_ || !resumo_ || resumo_->continuaDe() == 0) return;
    if (!configuracaoUtilizavel()) return;
    const principal::Rotina& rotina = *ultimaRotina_;
    // The settings may have changed since: the rest of the rows belongs to the database the run
    // wrote to, never to another.
    if (const auto& agora = form_->configuracao().conexao.database; agora != ultimoBanco_) {
        display_.showError("A execução que parou gravou no banco " + ultimoBanco_ +
                           "; as configurações agora indicam " + agora +
                           ". Volte as configurações para aquele banco para continuar nele.");
        return;
    }
    // As the command line's "Para continuar": from the row after the last committed one, up to the
    // same last row when the run was a slice; from the start when the routine must start over.
    PedidoDeExecucao proposto;
    const int de = resumo_->continuaDe();
    proposto.deLinha = de > rotina.linhas.primeira ? de : 0;
    proposto.ateLinha = ultimaAteLinha_ > 0 && de <= ultimaAteLinha_ ? ultimaAteLinha_ : 0;
    const std::string planilha = ultimaPlanilha_;
    const PedidoDeExecucao pedido = confirma(rotina, planilha, proposto);
    if (pedido.executar) executa(rotina, planilha, pedido);
}

std::optional<principal::ResumoExecucao> JanelaPrincipal::executa(const principal::Rotina& rotina,
                                                                  const std::string& planilha,
                                                                  const PedidoDeExecucao& pedido) {
    if (!livre()) return std::nullopt;
    emExecucao_ = true;
    fechaAoTerminar_ = false;
    pedidoDeParada_ = 0;
    // The last summary goes (it may be the one whose "Continuar" started this run).
    if (resumo_) {
        resumo_->hide();
        resumo_->deleteLater();
        resumo_ = nullptr;
    }
    ultimaRotina_ = &rotina;
    ultimaPlanilha_ = planilha;
    ultimaAteLinha_ = pedido.ateLinha;
    ultimoBanco_ = form_->configuracao().conexao.database;

    menuBar()->setEnabled(false);
    Button1->setEnabled(false);
    cancelar->setEnabled(true);
    barraDeProgresso->setRange(0, 1);
    barraDeProgresso->setValue(0);
    textoDoProgresso->setText(QString::fromUtf8("%1: começando").arg(qt(rotina.nome)));
    anunciaExecucao(rotina, pedido);

    // The run's entry in execucoes/ is there from its start: a run killed outright leaves it.
    execucaoAnunciada_ = {};
    if (form_->configuracao().guardaExecucoes) {
        try {
            execucaoAnunciada_ = principal::ExecucaoAnunciada(
                principal::anunciaExecucao(pastaDasExecucoes(), std::string(rotina.nome), pedido.simulacao,
                                           form_->configuracao().conexao.describeDatabase(), planilha));
        } catch (const std::exception&) {
            // Said at the end, when the report cannot be kept either.
        }
    }
    principal::OpcoesExecucao opcoes;
    opcoes.simulacao = pedido.simulacao;
    opcoes.deLinha = pedido.deLinha;
    opcoes.ateLinha = pedido.ateLinha;
    opcoes.pedidoDeParada = [this] { return pedidoDeParada_.load(); };
    if (!execucaoAnunciada_.arquivo().empty())
        opcoes.diario = principal::diarioDaExecucao(execucaoAnunciada_.arquivo());

    // The form core belongs to the run's thread until the run ends; this thread waits for it in an
    // event loop of its own, so that the window paints, shows the run's message boxes and takes
    // "Cancelar".
    principal::ResumoExecucao resumo;
    std::exception_ptr falha;
    std::atomic<bool> terminou{false};
    QEventLoop espera;
    inicioDaExecucao_ = std::chrono::steady_clock::now();
    display_.iniciaExecucao();
    bool recusada = false;
    std::thread trabalho([&] {
        try {
            recusada = outraExecucaoRecusada();
            if (!recusada) resumo = form_->Executa(rotina, planilha, opcoes);
        } catch (...) {
            falha = std::current_exception();
        }
        terminou = true;
        QMetaObject::invokeMethod(
            &espera, [&espera] { espera.quit(); }, Qt::QueuedConnection);
    });
    espera.exec();
    if (!terminou) {
        // The application is quitting (its event loops were told to end) while the run goes on:
        // the run stops before its next row, and this thread keeps answering what the run waits
        // for on it (a message box, not shown now) until it has ended; joining at once could wait
        // for ever on a run that waits for this thread.
        fechaAoTerminar_ = true;
        display_.silencia(true);
        pedidoDeParada_ = banco::kCancelamento;
        while (!terminou) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    trabalho.join();
    display_.terminaExecucao();
    // An embedded database is a file the engine keeps to this process while attached: the form
    // lets it go between runs, so that the command line and isql can open it. A server keeps the
    // connection.
    if (!form_->configuracao().conexao.isRemote()) form_->Conexao.disconnect();

    emExecucao_ = false;
    cancelar->setEnabled(false);
    menuBar()->setEnabled(true);
    Button1->setEnabled(true);
    Button1->setFocus();  // as at start, and where the focus goes back when the summary closes
    if (falha) std::rethrow_exception(falha);
    if (recusada) {
        textoDoProgresso->setText(
            QString::fromUtf8("%1: nada foi executado (outra execução no mesmo banco)").arg(qt(rotina.nome)));
        return std::nullopt;
    }
    terminaExecucao(rotina, resumo);
    if (fechaAoTerminar_) {
        display_.silencia(false);
        QTimer::singleShot(0, this, [this] { close(); });
    }
    return resumo;
}

bool JanelaPrincipal::outraExecucaoRecusada() {
    std::vector<principal::OutraExecucao> outras;
    try {
        outras = principal::outrasExecucoes(form_->Conexao);
    } catch (const std::exception&) {
        return false;  // the run meets the database's error on its own
    }
    if (outras.empty()) return false;
    const QString texto = QString::fromStdString(principal::textoDasOutrasExecucoes(outras)) +
                          QString::fromUtf8(
                              "\n\nDuas execuções ao mesmo tempo podem aplicar as mesmas linhas duas vezes. "
                              "Executar assim mesmo?");
    bool executar = false;
    QMetaObject::invokeMethod(
        this, [&] { executar = confirmaOutraExecucao && confirmaOutraExecucao(texto); },
        Qt::BlockingQueuedConnection);
    return !executar;
}

// Only leaves the request; the routine stops when it next looks at it. The button is disabled
// because a second click would add nothing, and executa enables it again for the next run.
void JanelaPrincipal::cancela() {
    if (!emExecucao_) return;
    pedidoDeParada_ = banco::kCancelamento;
    cancelar->setEnabled(false);
    textoDoProgresso->setText(QString::fromUtf8(
        "Cancelando: a execução para antes da próxima linha; as anteriores ficam gravadas"));
}

void JanelaPrincipal::closeEvent(QCloseEvent* evento) {
    if (!emExecucao_) {
        QMainWindow::closeEvent(evento);
        return;
    }
    // The run stops between two rows first (the current row finished or undone, the rows before
    // it committed); the window closes then, without waiting for a click on the run's messages.
    fechaAoTerminar_ = true;
    display_.silencia(true);
    cancela();
    evento->ignore();
}

// Adds a bold heading to the list, so the lines a run writes can be told from those of the run
// before. A row limit of 0 is no limit and is not mentioned.
void JanelaPrincipal::anunciaExecucao(const principal::Rotina& rotina, const PedidoDeExecucao& pedido) {
    QString texto = qt(rotina.nome);
    if (pedido.simulacao) texto += QString::fromUtf8(" (simulação: nada é gravado)");
    if (pedido.deLinha > 0) texto += QString::fromUtf8(", da linha %1").arg(pedido.deLinha);
    if (pedido.ateLinha > 0) texto += QString::fromUtf8(", até a linha %1").arg(pedido.ateLinha);
    texto += QString::fromUtf8(" - ") + QDateTime::currentDateTime().toString("dd/MM/yyyy HH:mm:ss");
    auto* item = new QListWidgetItem(texto);
    QFont negrito = ListBox1->font();
    negrito.setBold(true);
    item->setFont(negrito);
    item->setBackground(palette().color(QPalette::AlternateBase));
    ListBox1->addItem(item);
    ListBox1->scrollToBottom();
}

void JanelaPrincipal::mostraProgresso(const principal::Progresso& progresso) {
    if (!emExecucao_) return;
    if (pedidoDeParada_ != 0 && !progresso.final) return;  // "Cancelando..." stays
    if (progresso.esperaBloqueio > 0) {
        textoDoProgresso->setText(
            QString::fromUtf8("linha %1: esperando há %2 s por um registro bloqueado por outra conexão "
                              "(Cancelar interrompe)")
                .arg(progresso.linha)
                .arg(progresso.esperaBloqueio));
        return;
    }
    const double segundos =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - inicioDaExecucao_).count();
    if (progresso.primeira <= 0 || progresso.ultima < progresso.primeira) {
        barraDeProgresso->setRange(0, 0);  // a walk whose end is not known
        // Nor "DE 0" then: Label1 counts the items alone.
        if (!display_.legendaDaExecucao("Label4")) {
            Label3->hide();
            Label4->hide();
        }
        textoDoProgresso->setText(QString::fromUtf8("item %1").arg(progresso.linha));
        return;
    }
    // "3803 DE 4404": Label4 shows the walk's last row, unless the routine shows something there.
    if (!display_.legendaDaExecucao("Label4")) {
        Label3->show();
        Label4->show();
        Label4->setText(QString::number(progresso.ultima));
        Label4->adjustSize();
    }
    const int ultimaALer = progresso.ultimaALer();
    const int total = std::max(ultimaALer - progresso.primeira + 1, 0);
    const int feitas = std::clamp(progresso.linha - progresso.primeira + 1, 0, total);
    barraDeProgresso->setRange(0, std::max(total, 1));
    barraDeProgresso->setValue(progresso.final || total == 0 ? std::max(total, 1) : feitas);
    QString texto;
    if (progresso.final) {
        texto = QString::fromUtf8("terminando: %1 linhas lidas").arg(feitas);
    } else if (ultimaALer < progresso.primeira) {
        texto = QString::fromUtf8("linha %1: a planilha não tem nada a ler nas linhas %2 a %3")
                    .arg(progresso.linha)
                    .arg(progresso.primeira)
                    .arg(progresso.ultima);
    } else if (progresso.linha > ultimaALer) {
        texto = QString::fromUtf8("linha %1: nada mais a ler depois da linha %2 (a rotina percorre até a %3)")
                    .arg(progresso.linha)
                    .arg(ultimaALer)
                    .arg(progresso.ultima);
    } else {
        const double porSegundo = segundos > 0 ? feitas / segundos : 0;
        const int faltam = porSegundo > 0 ? static_cast<int>((total - feitas) / porSegundo) : 0;
        texto = QString::fromUtf8("linha %1 de %2 - %3 linhas/s - faltam %4:%5")
                    .arg(progresso.linha)
                    .arg(ultimaALer)
                    .arg(static_cast<long long>(porSegundo))
                    .arg(faltam / 60)
                    .arg(faltam % 60, 2, 10, QChar('0'));
    }
    if (progresso.confirmada > 0)
        texto += QString::fromUtf8(" - gravadas até a %1").arg(progresso.confirmada);
    // The run's entry in execucoes/ says so too.
    execucaoAnunciada_.gravadasAte(progresso.confirmada);
    textoDoProgresso->setText(texto);
}

// The folder is derived from the settings file's path, so windows on different settings files can
// keep separate histories.
std::filesystem::path JanelaPrincipal::pastaDasExecucoes() const {
    return principal::pastaDasExecucoes(fonte_.arquivo);
}

void JanelaPrincipal::terminaExecucao(const principal::Rotina& rotina,
                                      const principal::ResumoExecucao& resumo) {
    auto relatorio = std::make_shared<const principal::RelatorioExecucao>(form_->UltimoRelatorio());
    QString guardado, semGuardar;
    if (!form_->configuracao().guardaExecucoes) {
        semGuardar = QString::fromUtf8(
            "O relatório não foi guardado: as configurações dizem [history] keep = no; use Salvar relatório");
    } else {
        try {
            guardado =
                QString::fromStdString(principal::guardaExecucao(resumo, *relatorio, pastaDasExecucoes(),
                                                                 execucaoAnunciada_.arquivo(),
                                                                 form_->configuracao().execucoesMantidas)
                                           .string());
        } catch (const std::exception& erro) {
            semGuardar = QString::fromUtf8("O relatório não foi guardado: %1")
                             .arg(QString::fromStdString(erro.what()));
        }
    }
    textoDoProgresso->setText(QString::fromUtf8("%1 em %2")
                                  .arg(qt(principal::textoDoResumo(resumo, *relatorio).resultado),
                                       qt(principal::textoDosSegundos(resumo.duracao, ','))));
    if (resumo.concluida && barraDeProgresso->maximum() > 0)
        barraDeProgresso->setValue(barraDeProgresso->maximum());
    if (barraDeProgresso->maximum() == 0) barraDeProgresso->setRange(0, 1);
    if (fechaAoTerminar_) return;

    resumo_ = new DialogoResumo(this, rotina, resumo, std::move(relatorio), guardado, semGuardar);
    connect(resumo_->salvar, &QPushButton::clicked, this, [this] { salvaRelatorio(); });
    connect(resumo_->abrir, &QPushButton::clicked, this, [this] {
        if (resumo_ && !resumo_->guardado().isEmpty()) abre(resumo_->guardado().toStdString());
    });
    if (resumo_->continuar) connect(resumo_->continuar, &QPushButton::clicked, this, [this] { continua(); });
    resumo_->show();
}

void JanelaPrincipal::abre(const std::filesystem::path& arquivo) {
    if (!abreArquivo || abreArquivo(arquivo)) return;
    display_.showMessage(std::string(std::filesystem::is_directory(arquivo)
                                         ? "Nenhum programa deste computador abriu a pasta:\n"
                                         : "Nenhum programa deste computador abriu o arquivo:\n") +
                         arquivo.string() +
                         "\n\nAbra-o por outro programa (uma planilha, um editor de texto).");
}

void JanelaPrincipal::mostraExecucoesAnteriores() {
    if (!livre()) return;
    DialogoExecucoes dialogo(
        this, pastaDasExecucoes(), [this](const std::filesystem::path& arquivo) { abre(arquivo); },
        [this](const std::filesystem::path& execucao, bool simulacao) {
            // The settings as they are now; a connection of its own, which goes with the undo.
            recarregaConfiguracao();
            if (!erroDeConfiguracao_.isEmpty()) throw std::runtime_error(textoDaRecusa().toStdString());
            banco::Conexao conexao(form_->configuracao().conexao);
            return principal::desfazExecucao(conexao, execucao, simulacao,
                                             !simulacao && form_->configuracao().guardaExecucoes);
        });
    dialogo.exec();
}

void JanelaPrincipal::salvaRelatorio() {
    if (!livre()) return;
    const auto& relatorio = form_->UltimoRelatorio();
    if (relatorio.rotina.empty()) {
        display_.showMessage("Nenhuma rotina foi executada ainda: não há relatório para salvar");
        return;
    }
    const QString escolhido = escolheArquivoDoRelatorio();
    if (escolhido.isEmpty()) return;  // the dialog was cancelled
    lembraPasta("relatorio", escolhido);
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
    if (!livre()) return;
    auto configuracao = leConfiguracao();
    if (erroDeConfiguracao_.isEmpty()) form_->setConfiguracao(std::move(configuracao));
    atualizaBarraDeEstado();
}

void JanelaPrincipal::abreConfiguracoes() {
    if (!livre()) return;
    std::unique_ptr<DialogoConfiguracoes> dialogo;
    if (erroDeConfiguracao_.isEmpty()) {
        dialogo = std::make_unique<DialogoConfiguracoes>(this, form_->configuracao(), fonte_.arquivo);
    } else {
        dialogo = std::make_unique<DialogoConfiguracoes>(this, erroDeConfiguracao_, fonte_.arquivo);
    }
    if (dialogo->exec() != QDialog::Accepted) return;
    try {
        dialogo->grava();
    } catch (const std::exception& erro) {
        display_.showError(erro.what());
    }
    recarregaConfiguracao();
}

}  // namespace gui
