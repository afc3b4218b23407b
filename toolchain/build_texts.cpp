/*
 * Turns the message ids of the build steps into the English text shown in the Build pane, the wait
 * dialog and message boxes, through one fixed table.
 */
#include "build_texts.h"

#include <map>

namespace qm::toolchain {

// The table is built at the first call and then kept; each call returns a string of its own, which
// the caller may extend. A heading such as kTextLinking carries no line end because
// BuildSteps::runTool uses that id both for the pane, where it adds the line end itself, and for
// the wait dialog's title. A line end in the table would put a blank line into the pane.
std::string buildText(int id)
{
    // Texts the pane shows as lines end in a line end; box texts do not.
    static const std::map<int, const char *> texts = {
        {kTextTick, "."},
        {kTextRunEnd, "\n"},
        {kTextAssembleCancelledDriver, "Assembler invocation cancelled....\n"},
        {kTextSaveBeforeBuild, "This file has been modified. Save it before the build?"},
        {kTextWaitCaption, "Prepare code for debugging."},
        {kTextToolOutputUnreadable, "Tool output file could not be opened.\n"},
        {kTextCompiling, "Compiling...."},
        {kTextCompileCancelled, "Compiler invocation cancelled....\n"},
        {kTextBatchBuild, "Running batch build...."},
        {kTextLinking, "Linking...."},
        {kTextLinkCancelled, "Linker invocation cancelled....\n"},
        {kTextCompileFailed, "Compiler invocation failed....\n"},
        {kTextNoOutputFile, "No output file is set for the link!"},
        {kTextNoLinkFiles, "No files have been selected to link!"},
        {kTextDownloadCancelledLine, "Download cancelled.\n"},
        {kTextAssembling, "Assembling...."},
        {kTextAssembleCancelled, "Assembler invocation cancelled....\n"},
        {kTextAssembleFailed, "Assembler invocation failed....\n"},
        {kTextInvalidExtension, "Invalid file extension"},
        {kTextCannotOperate, "Cannot operate on this file"},
        {kTextNoDownloadFileName, "No output file is set for the download!"},
        {kTextBuildWithoutFiles, "The build has ended: no files are selected to build."},
        {kTextSelectFilesNow,
         "No files have been selected to assemble, compile or link!\n"
         "Do you want to select files now?"},
        {kTextRemoveGroupWithFiles,
         "The selected group contains files!\nAre you sure you want "
         "to remove the group and its files? "},
        {kTextOmfFormatter, "Formatting the OMF file...."},
        {kTextPreprocessing, "Preprocessing...."},
        {kTextOptimizing, "Optimizing...."},
        {kTextMappingOmf, "Mapping the OMF file...."},
        {kTextMapOmfCancelled, "OMF mapper invocation cancelled....\n"},
        {kTextMapOmfFailed, "OMF mapper invocation failed....\n"},
        {kTextGeneratingHex, "Generating the hex file...."},
    };
    // An id without an entry gives an empty string, not an error, so a new id that is left out of
    // the table shows up merely as missing text.
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : std::string(it->second);
}

} // namespace qm::toolchain
