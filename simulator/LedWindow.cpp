/*
 * Builds the display's elements once, in the constructor, and draws them on every paint. Append
 * places each element at a cursor starting at (25, 25) that moves right by three times the
 * element's size, and keeps the digits in a second list for Digit. The window holds no digit
 * values of its own: paintEvent reads them from the host's shown machine.
 */
#include "simulator/LedWindow.h"

#include "core/Machine.h"
#include "simulator/DialogUnits.h"

#include <QCloseEvent>
#include <QPainter>

#include <algorithm>

LedWindow::LedWindow(PanelHost& host, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowSystemMenuHint),
      host_(host) {
    setWindowTitle(QStringLiteral("Orvanta - LED Display"));
    // Any size: the digits scale with it, keeping their proportions.
    resize(DluSize(335, 65));
    // A third of the first size, so the digits never scale below about a third.
    setMinimumSize(DluSize(335, 65) / 3);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // digit, digit, spacer, four digits, spacer, digit, digit, spacer
    const char order[] = "DDSDDDDSDDS";
    for (const char* k = order; *k; ++k) {
        if (*k == 'D')
            Append(std::make_unique<LedDigit>());
        else
            Append(std::make_unique<LedSpacer>());
    }
}

LedWindow::~LedWindow() = default;

void LedWindow::Append(std::unique_ptr<LedElement> element) {
    element->Place(cursor_.x(), cursor_.y(), -1, -1, 0);
    cursor_.rx() += 3 * element->Size();
    if (!element->IsSpacer()) digits_.push_back(static_cast<const LedDigit*>(element.get()));
    elements_.push_back(std::move(element));
}

const LedDigit& LedWindow::Digit(int i) const {
    return *digits_.at(static_cast<std::size_t>(i));
}

void LedWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QRect panel = rect().adjusted(10, 10, -10, -10);
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawRect(panel.adjusted(0, 0, -1, -1));
    const Machine& m = host_.ShownMachine();
    // The digits are laid out for the window's first size; another size
    // scales them uniformly, centred on the panel.
    const QSize base = DluSize(335, 65);
    // Example: a window twice the base width and as high gives scale 1 and a left offset of half
    // the base width, centring the digits.
    const double scale = std::min(double(width()) / base.width(), double(height()) / base.height());
    p.translate((width() - base.width() * scale) / 2, (height() - base.height() * scale) / 2);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing, scale != 1.0);
    int digit = 0;
    for (const auto& element : elements_) {
        if (element->IsSpacer()) continue;
        // digit counts only digits, so spacers don't shift which LED value each digit draws; only
        // the low byte is passed.
        element->Draw(p, m.GetLedDigit(digit) & 0xFF);
        ++digit;
    }
}

void LedWindow::closeEvent(QCloseEvent* event) {
    // Hiding and ignoring the event keeps the widget and its elements alive for the next show.
    emit LedClosed();
    hide();
    event->ignore();
}
