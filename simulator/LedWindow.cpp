#include "simulator/LedWindow.h"

#include "core/Machine.h"
#include "simulator/DialogUnits.h"

#include <QCloseEvent>
#include <QPainter>

LedWindow::LedWindow(PanelHost& host, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowSystemMenuHint),
      host_(host) {
    setWindowTitle(QStringLiteral("Orvanta - LED Display"));
    setFixedSize(DluSize(335, 65));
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

const LedDigit& LedWindow::Digit(int i) const { return *digits_.at(static_cast<std::size_t>(i)); }

void LedWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QRect panel = rect().adjusted(10, 10, -10, -10);
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawRect(panel.adjusted(0, 0, -1, -1));
    const Machine& m = host_.ShownMachine();
    int digit = 0;
    for (const auto& element : elements_) {
        if (element->IsSpacer()) continue;
        element->Draw(p, m.GetLedDigit(digit) & 0xFF);
        ++digit;
    }
}

void LedWindow::closeEvent(QCloseEvent* event) {
    emit LedClosed();
    hide();
    event->ignore();
}
