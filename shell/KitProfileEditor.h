#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

// A plain text editor for a kit profile file. Save writes the file (nothing
// typed is lost), then reads it as the kit would: a profile that does not
// read is reported with the loader's "FILE:LINE: what", the caret goes to
// that line and the editor stays open. A file that does not exist yet starts
// from the teaching profile.
class KitProfileEditor : public QDialog {
    Q_OBJECT
public:
    KitProfileEditor(const QString& path, QWidget* parent = nullptr);

    QPlainTextEdit* Text() const { return text_; }
    // Save: true when the file was written and reads as a profile.
    bool Save();

    void accept() override;

private:
    QString path_;
    QPlainTextEdit* text_ = nullptr;
};
