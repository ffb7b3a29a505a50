#include "shell/AboutBox.h"

#include "shell/LinkLabel.h"
#include "shell/Application.h"
#include "shell/StartupSplash.h"
#include "shell/Pictures.h"
#include "shell/Settings.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <QVBoxLayout>

QString AboutBox::HomePage() {
    return QSettings().value(Settings::HomePage, Settings::HomePageDefault).toString();
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Orvanta"));
    auto* icon = new QLabel(this);
    icon->setPixmap(Pictures::AppIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    auto* title = new QLabel(QStringLiteral("Orvanta."), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* version = new QLabel(QStringLiteral("Version ") + QLatin1String(Application::Version), this);
    auto* gotoLabel = new QLabel(QStringLiteral("Goto My Homepage"), this);
    link_ = new LinkLabel(HomePage(), this);
    link_->SetLink(true).SetTextColor(QColor(0, 0, 255)).SetUnderline(false).SetLinkCursor(Qt::PointingHandCursor);
    link_->setObjectName(QStringLiteral("homePageLink"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(title);
    text->addWidget(version);
    text->addSpacing(8);
    text->addWidget(gotoLabel);
    text->addWidget(link_);
    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0);
    grid->addLayout(text, 0, 1);
    grid->addWidget(buttons, 1, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void AboutBox::mouseDoubleClickEvent(QMouseEvent* event) {
    StartupSplash::EnableSplashScreen(true, false);
    StartupSplash::ShowSplashScreen(this);
    event->accept();
}

#include "moc_AboutBox.cpp"
