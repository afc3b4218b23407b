#pragma once

#include <QLineEdit>

namespace qm::views {

// The address box of a memory window: Enter (or Ctrl+Enter) asks the window to go to the typed
// address; Escape only puts the caret back at the start.
class CAddressEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CAddressEdit(QWidget *parent = nullptr);

    /// The fixed-pitch font; until then the box has its parent's.
    void SetDefaultFont();
    void SetLogFont(const QFont &font);
    void Redraw() { update(); }

signals:
    /// The box's text, for the owning window to parse.
    void goRequested(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace qm::views
