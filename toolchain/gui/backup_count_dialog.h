#pragma once

#include <QDialog>

#include <cstdint>

class QLineEdit;

namespace qm::toolchain {

// "Enter the number of backup files": how many numbered backups a build keeps of a file.
class CBackupNum : public QDialog
{
    Q_OBJECT
public:
    explicit CBackupNum(uint32_t backupCount, QWidget *parent = nullptr);

    uint32_t backupCount = 0;

    QLineEdit *countEdit() const { return m_count; }
    /// Takes the edit as an unsigned number; other text is refused with a message and the
    /// dialog stays open.
    void accept() override;

private:
    QLineEdit *m_count;
};

} // namespace qm::toolchain
