#pragma once

#include <string>

namespace qm::toolchain {

// String ids of the build road's texts.
enum BuildTextId : int {
    kTextTick = 61861,
    kTextRunEnd = 61862,
    kTextAssembleCancelledDriver = 61866,
    kTextSaveBeforeBuild = 61867,
    kTextWaitCaption = 61883,
    kTextToolOutputUnreadable = 61886,
    kTextCompiling = 61932,
    kTextCompileCancelled = 61933,
    kTextBatchBuild = 61934,
    kTextLinking = 61937,
    kTextLinkCancelled = 61938,
    kTextCompileFailed = 61940,
    kTextNoOutputFile = 61943,
    kTextNoLinkFiles = 61945,
    kTextDownloadCancelledLine = 61951,
    kTextAssembling = 61965,
    kTextAssembleCancelled = 61966,
    kTextAssembleFailed = 61967,
    kTextInvalidExtension = 61969,
    kTextCannotOperate = 61970,
    kTextNoDownloadFileName = 61974,
    kTextBuildWithoutFiles = 61975,
    kTextSelectFilesNow = 61976,
    kTextRemoveGroupWithFiles = 62043,
    kTextOmfFormatter = 62056,
    kTextPreprocessing = 62098,
    kTextOptimizing = 62099,
    kTextMappingOmf = 62100,
    kTextMapOmfCancelled = 62101,
    kTextMapOmfFailed = 62102,
    kTextGeneratingHex = 62131,
};

/// The text of a build string id; empty for an id the build road does not use.
std::string buildText(int id);

} // namespace qm::toolchain
