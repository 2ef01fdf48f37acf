#include "gui/DialogoConfiguracoes.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "banco/Settings.h"

namespace gui {

QString origemDaSenha(const banco::ConnectionSettings& conexao) {
    switch (conexao.passwordSource()) {
        case banco::ConnectionSettings::PasswordSource::Environment:
            return QString::fromUtf8("definida pela variável ISC_PASSWORD");
        case banco::ConnectionSettings::PasswordSource::File:
            return QString::fromUtf8("lida do arquivo %1")
                .arg(QString::fromStdString(conexao.passwordFile.string()));
        case banco::ConnectionSettings::PasswordSource::None:
            break;
    }
    return QString::fromUtf8("não definida (banco embarcado não precisa)");
}

DialogoConfiguracoes::DialogoConfiguracoes(QWidget* pai, const principal::ConfiguracaoForm& atual,
                                           std::filesystem::path arquivo)
    : QDialog(pai), arquivo_(std::move(arquivo)) {
    setWindowTitle(QString::fromUtf8("Configurações"));
    auto* layout = new QFormLayout(this);

    banco = new QLineEdit(QString::fromStdString(atual.conexao.database), this);
    banco->setObjectName("banco");
    banco->setMinimumWidth(420);
    layout->addRow(QString::fromUtf8("Banco de dados:"), banco);

    planilha = new QLineEdit(QString::fromStdString(atual.planilhaBotao), this);
    planilha->setObjectName("planilha");
    auto* procurar = new QPushButton(QString::fromUtf8("Procurar..."), this);
    auto* linhaPlanilha = new QHBoxLayout;
    linhaPlanilha->addWidget(planilha);
    linhaPlanilha->addWidget(procurar);
    layout->addRow(QString::fromUtf8("Planilha do botão Converte:"), linhaPlanilha);
    connect(procurar, &QPushButton::clicked, this, [this] {
        const QString escolhida = QFileDialog::getOpenFileName(
            this, QString::fromUtf8("Planilha"), planilha->text(),
            QString::fromUtf8("Planilhas (*.xls *.xlsx);;Todos os arquivos (*)"));
        if (!escolhida.isEmpty()) planilha->setText(escolhida);
    });

    const std::string usuario = atual.conexao.effectiveUser();
    layout->addRow(
        QString::fromUtf8("Usuário:"),
        new QLabel(usuario.empty() ? QString::fromUtf8("(nenhum)") : QString::fromStdString(usuario), this));
    layout->addRow(QString::fromUtf8("Senha:"), new QLabel(origemDaSenha(atual.conexao), this));
    layout->addRow(QString::fromUtf8("Arquivo:"),
                   new QLabel(QString::fromStdString(arquivo_.string()), this));

    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(botoes);
}

void DialogoConfiguracoes::grava() const {
    banco::writeIniValue(arquivo_, "database", "database", banco->text().trimmed().toStdString());
    banco::writeIniValue(arquivo_, "form", "workbook", planilha->text().trimmed().toStdString());
}

}  // namespace gui
