/*
 * Builds the About dialog: the application icon, a bold title, the version, and a home page link
 * whose colour is kept readable against the window palette. HomePage gives the stored setting, or
 * else a file URL to the installed help page. A double click on the dialog shows the startup
 * splash screen.
 */
#include "shell/AboutBox.h"

#include "session/Pictures.h"
#include "session/Theme.h"
#include "shell/Application.h"
#include "shell/LinkLabel.h"
#include "shell/Settings.h"
#include "shell/ShellOpen.h"
#include "shell/StartupSplash.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The link's colour on a light window; on a dark one it is lightened to read.
const QColor LinkBlue(0, 0, 255);
} // namespace

// A setting that is empty or only whitespace counts as none.
QString AboutBox::HomePage() {
    const QString stored = QSettings().value(Settings::HomePage).toString().trimmed();
    if (!stored.isEmpty()) return stored;
    // Until the program has a home page, the help page installed with it.
    return QUrl::fromLocalFile(HelpPagePath()).toString();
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
    auto* version =
        new QLabel(QStringLiteral("Version ") + QLatin1String(Application::Version), this);
    auto* gotoLabel = new QLabel(QStringLiteral("Goto My Homepage"), this);
    // The address is read once, when the dialog is built.
    link_ = new LinkLabel(HomePage(), this);
    link_->SetLink(true).SetUnderline(false).SetLinkCursor(Qt::PointingHandCursor);
    // Coloured before the first show; changeEvent colours it again when the palette changes.
    ColourLink();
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
    // The dialog takes the layout's size and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void AboutBox::ColourLink() {
    // Pure blue stays on a light window (against white about 8.6:1); on a window of (45, 45, 48)
    // it is about 1.6:1 and is lightened until it reaches 4.5:1.
    link_->SetTextColor(Theme::ReadableText(LinkBlue, palette().color(QPalette::Window)));
}

void AboutBox::changeEvent(QEvent* event) {
    // Both palette events are handled, and the base class still sees every event.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        ColourLink();
    QDialog::changeEvent(event);
}

void AboutBox::mouseDoubleClickEvent(QMouseEvent* event) {
    StartupSplash::EnableSplashScreen(true, false);
    StartupSplash::ShowSplashScreen(this);
    // Accepted, so the event goes no further.
    event->accept();
}

#include "moc_AboutBox.cpp"
