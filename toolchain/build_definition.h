#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qm::toolchain {

struct ProjectBuildConfig;

// Project Build Definition without its dialog: which project files are assembled, compiled and
// linked, and the code bank of each linked file. Nothing reaches the record before `store`.
class BuildDefinition
{
public:
    enum class Tab { Assemble = 0, Compile = 1, Link = 2 };
    static constexpr int CommonBank = 33;
    static constexpr uint16_t kNoBanking = 0x7FFF;

    /// `proMode` is HI-TECH PRO (C objects end in ".p1"); `withBankMap` false: no code banking
    /// whatever the record says.
    BuildDefinition(const ProjectBuildConfig &record, bool proMode, bool withBankMap = true);

    /// What `fill` found worth saying.
    struct FillNotes
    {
        bool noProjectFiles = false; ///< the project holds no file at all
        bool defaultsChosen = false; ///< first use: the lists were chosen by extension
    };
    /// Reads the project's files and the record's lists; a project without any build list gets
    /// the choice by extension.
    FillNotes fill(const ProjectBuildConfig &record);
    /// Only the project files (the upper lists) read again: the lists chosen, the link
    /// candidates and the bank map stay as edited.
    void refillProjectFiles(const ProjectBuildConfig &record);

    const std::vector<std::string> &projectFiles() const { return m_projectFiles; }
    /// The upper list of a tab: the project files, or the objects of the chosen sources.
    const std::vector<std::string> &candidates(Tab tab) const;
    /// The lower list of a tab: the files it assembles, compiles or links.
    const std::vector<std::string> &chosen(Tab tab) const;

    /// A candidate into its tab's list (a source's object also into the link candidates);
    /// false when an entry of that file name is there already.
    bool add(Tab tab, const std::string &path);
    void addAll(Tab tab);
    /// An outside object file for the link.
    bool addExternalObject(const std::string &path);
    /// Removes the chosen entry at `index`: a source also takes its object out of the link
    /// candidates, a linked file its code bank.
    void remove(Tab tab, std::size_t index);
    void removeAll(Tab tab);
    /// Every list emptied and chosen again by extension.
    void defaultSettings();

    /// Banked parts (72-79, 107, 108, 208-229) offer banks for the linked files.
    bool bankingOffered() const;
    /// The bank of a linked file; Common when the map has none.
    int bankOf(const std::string &path) const;
    /// Common takes the file's entry out of the map.
    void setBank(const std::string &path, int bank);
    const std::map<std::string, int> &bankMap() const { return m_bankMap; }

    /// The lists and the bank map into the record.
    void store(ProjectBuildConfig &record) const;

    std::string objectName(const std::string &source) const;

private:
    bool addUnique(std::vector<std::string> &list, const std::string &path);
    std::vector<std::string> &chosenList(Tab tab);

    std::string m_objectExtension;
    std::string m_cObjectExtension; ///< of a C source's object, when not the record's
    uint16_t m_bankingPart = kNoBanking;
    std::vector<std::string> m_projectFiles;
    std::vector<std::string> m_objects;
    std::vector<std::string> m_assemble, m_compile, m_link;
    std::map<std::string, int> m_bankMap;
};

} // namespace qm::toolchain
