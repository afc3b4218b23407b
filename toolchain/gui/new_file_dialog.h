/*
 * Declares the dialog that creates an empty source or project file, and the getters that report
 * what came of it. After running it, ask fileCreated() and projectCreated() before using the
 * paths, because it can be accepted without creating anything. The stored names and choices are
 * settled by accept(); until then they can differ from what the controls show.
 */
#pragma once

#include "toolchain/new_project.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace qm::toolchain {

// "New": an empty source file, a new project file, or both. OK creates what was asked; the
// caller then opens or adds it. Each tab keeps its own name.
class CNewFileDialog : public QDialog
{
    Q_OBJECT
public:
    /// `families` fills the device family list (the first is selected).
    CNewFileDialog(bool startOnProjectTab, const std::vector<std::string> &families,
                   QWidget *parent = nullptr);

    void SetLocation(const std::string &location);
    std::string GetFilePath() const;
    std::string GetProjectPath() const;
    std::string GetLocationNoSlash() const;
    // Empty unless a project file was created while a family was selected.
    std::string GetSelectedFamily() const { return m_family; }
    bool IsAsmProject() const { return m_asmProject; }

    bool fileCreated() const { return m_fileCreated; }
    bool projectCreated() const { return m_projectCreated; }
    bool addToProject() const { return m_addToProject; }
    bool addToBuild() const { return m_addToBuild; }
    // After OK, a C source project shows as both this and IsAsmProject() being false.
    bool blankProject() const { return m_blankProject; }

    // The controls, for the tests.
    QTabBar *tabs() const { return m_tabs; }
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *locationEdit() const { return m_location; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QRadioButton *kindButton(NewFileKind kind) const { return m_kinds[size_t(kind)]; }
    QCheckBox *addToProjectBox() const { return m_addToProjectBox; }
    QCheckBox *addToBuildBox() const { return m_addToBuildBox; }
    QComboBox *projectTypeBox() const { return m_type; }
    QListWidget *familyList() const { return m_families; }

    void browseLocation();
    void accept() override;

private:
    void showTab(int tab);
    void chooseKind(NewFileKind kind);
    void updateAddToBuild();
    void createFile();
    void createProjectFile();

    QTabBar *m_tabs;
    // Indexed by the value of NewFileKind, which must therefore stay within 0 to 4.
    std::array<QRadioButton *, 5> m_kinds{};
    QCheckBox *m_addToProjectBox;
    QCheckBox *m_addToBuildBox;
    QComboBox *m_type;
    QListWidget *m_families;
    QLabel *m_familyLabel;
    QLabel *m_typeLabel;
    QLineEdit *m_name;
    QLabel *m_nameLabel;
    QLineEdit *m_location;

    NewFileKind m_kind = NewFileKind::Blank;
    // The two names are stored on a tab change and on accept(); creation then writes back the
    // final name, such as the project's with ".wsp" added.
    std::string m_fileName, m_projectName, m_family;
    // The tab whose name m_name is showing, needed to tell a real tab change from a repeated one.
    int m_shownTab = 0;
    bool m_fileCreated = false;
    bool m_projectCreated = false;
    bool m_asmProject = false;
    bool m_addToProject = false;
    bool m_addToBuild = false;
    bool m_blankProject = true;
};

} // namespace qm::toolchain
