/*
 * Keeps the keypad question dialogs in file-level state on the window thread. Begin builds a
 * ValueForm, files it in sessions under a fresh ticket and raises nesting; the form's finished
 * signal leads to Answered, which either finishes the session or, after an error box, shows the
 * form again. Finish is the one exit for a session: it removes the session, lowers nesting,
 * disposes of the form and runs the done callback. Ask wraps Begin in a local event loop, and
 * Cancel closes a session by its ticket.
 */
#include "simulator/KeypadPrompt.h"

#include "core/ParseNumber.h"
#include "session/MessageService.h"
#include "simulator/NumberEntry.h"
#include "simulator/ValueDialog.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

#include <map>

namespace {

enum class Result { Done, Cancel };

struct Session {
    // A QPointer, so it reads null once the form has been deleted.
    QPointer<ValueForm> form;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    QString initial;
    KeypadPrompt::Done done;
};

// The shared state of every keypad question.
QString promptText;
Result lastResult = Result::Cancel;
QString typedText;
// The number of open questions; Begin refuses a new one while it is above zero.
int nesting = 0;
// Tickets start at 1 so that 0 can mean a refused question.
int nextTicket = 1;
std::map<int, Session> sessions;

void Place(ValueForm* form) {
    form->adjustSize();
    const QSize client = form->size();
    // A third more height than the layout needs: a 120-pixel-high form becomes 160. The move puts
    // the form's top-left corner at the centre of the primary screen's available area.
    form->resize(client.width(), client.height() + client.height() / 3);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center());
}

void Finish(int ticket, bool confirmed, std::int32_t value) {
    auto it = sessions.find(ticket);
    if (it == sessions.end()) return;
    // The session is moved out and erased before done runs, so done may begin a new question and a
    // repeated Finish for this ticket finds nothing.
    Session session = std::move(it->second);
    sessions.erase(it);
    if (nesting > 0) --nesting;
    if (session.form) {
        // Cut loose first, so that hiding the form sends nothing back to Answered.
        session.form->disconnect();
        session.form->hide();
        // Deleted later because Finish can run from inside the form's own finished signal.
        session.form->deleteLater();
    }
    if (session.done) session.done(confirmed, value);
}

void Answered(int ticket, int dialogResult) {
    auto it = sessions.find(ticket);
    if (it == sessions.end()) return;
    Session& session = it->second;
    // Any result other than Accepted, such as Escape or closing the window, ends the question as
    // cancelled.
    if (dialogResult != QDialog::Accepted) {
        lastResult = Result::Cancel;
        Finish(ticket, false, 0);
        return;
    }
    lastResult = Result::Done;
    // Keeps at most the first 1023 characters of what was typed.
    typedText = session.form->ValueText().left(1023);
    std::int32_t value = 0;
    const NumberCheck check = CheckEntryNumber(typedText, session.minimum, session.maximum, value);
    if (check == NumberCheck::Ok) {
        Finish(ticket, true, value);
        return;
    }
    // Copied out because ErrorBox runs an event loop in which the session can be erased, which
    // would leave the reference dangling.
    const std::int32_t minimum = session.minimum;
    const std::int32_t maximum = session.maximum;
    ErrorBox(check == NumberCheck::NotANumber
                 ? QStringLiteral("Invalid Number")
                 : QString::fromStdString(RangeMessage(minimum, maximum)));
    // The message box ran an event loop: the question may have been cancelled.
    it = sessions.find(ticket);
    if (it == sessions.end() || !it->second.form) return;
    // The form comes back with the initial text, not with the rejected entry.
    it->second.form->SetValueText(it->second.initial);
    it->second.form->ValueEdit()->selectAll();
    it->second.form->show();
    it->second.form->ValueEdit()->setFocus();
}

} // namespace

void KeypadPrompt::SetPrompt(const QString& text) {
    promptText = text;
}

int KeypadPrompt::Begin(std::int32_t minimum, std::int32_t maximum, const QString& initial,
                        Done done, bool modal) {
    // A second question while one is open is refused: its done runs at once with a cancel, and the
    // returned 0 is no ticket.
    if (nesting > 0) {
        ErrorBox(QStringLiteral("Internal Error: 101"));
        if (done) done(false, 0);
        return 0;
    }
    ++nesting;
    const int ticket = nextTicket++;
    auto* form = new ValueForm(nullptr);
    // Closing only finishes the dialog; Finish does the deleting.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    form->SetPromptText(promptText);
    form->SetRange(minimum, maximum);
    form->SetValueText(initial);
    sessions[ticket] = Session{form, minimum, maximum, initial, std::move(done)};
    // The form is the context object, so the connection goes away with the form.
    QObject::connect(form, &QDialog::finished, form,
                     [ticket](int result) { Answered(ticket, result); });
    Place(form);
    form->show();
    form->ValueEdit()->selectAll();
    form->ValueEdit()->setFocus();
    return ticket;
}

bool KeypadPrompt::Ask(std::int32_t& v, std::int32_t minimum, std::int32_t maximum,
                       const QString& initial) {
    bool finished = false;
    bool confirmed = false;
    std::int32_t value = 0;
    QEventLoop loop;
    Begin(
        minimum, maximum, initial,
        [&](bool ok, std::int32_t answer) {
            finished = true;
            confirmed = ok;
            value = answer;
            loop.quit();
        },
        true);
    // A refused Begin has already run the callback, so the loop is entered only when the answer is
    // still to come.
    if (!finished) loop.exec();
    if (confirmed) v = value;
    return confirmed;
}

void KeypadPrompt::Cancel(int ticket) {
    if (sessions.count(ticket)) lastResult = Result::Cancel;
    // Finish ignores tickets it does not know.
    Finish(ticket, false, 0);
}

void KeypadPrompt::Release() {
    // Resets only the count; sessions and their forms are left as they are.
    nesting = 0;
}

ValueForm* KeypadPrompt::OpenForm() {
    // Returns the first visible form in ticket order.
    for (auto& [ticket, session] : sessions)
        if (session.form && session.form->isVisible()) return session.form;
    return nullptr;
}

int KeypadPrompt::Nesting() {
    return nesting;
}
