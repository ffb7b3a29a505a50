#pragma once

#include "tests/WaitUntil.h"

#include <QCoreApplication>
#include <QTest>

#include <chrono>

// Lets the event loop run (posted deletions included) until done() holds or
// ms milliseconds have passed.
template <typename Done> bool WaitFor(Done&& done, int ms = 15000) {
    return test::WaitUntil(std::forward<Done>(done), std::chrono::milliseconds(ms), [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    });
}
