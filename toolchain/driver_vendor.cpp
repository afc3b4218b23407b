/*
 * Compiles and assembles through one shared translate, which is driven by a Step holding the tool,
 * input, outputs and extra flags for one source. It clears old outputs, runs the expanded template
 * and leaves the messages to ReportToolStep. clearPanes also decides how a cancel carries over: a
 * call with it set starts afresh, while one without it respects an abort left by an earlier file.
 */
#include "vendors_p.h"

#include "toolchain/build_host.h"
#include "toolchain/build_road.h"
#include "toolchain/build_steps_p.h"
#include "toolchain/output_files.h"
#include "toolchain/tool_argv.h"

#include "platform/message_box.h"

namespace qm::toolchain {

bool DriverVendor::compile(BuildSteps &steps, const std::string &path, bool clearPanes) const
{
    return translate(steps, path, clearPanes, true, step(steps, path, true));
}

bool DriverVendor::assemble(BuildSteps &steps, const std::string &path, bool clearPanes) const
{
    return translate(steps, path, clearPanes, false, step(steps, path, false));
}

// Source files alone are not enough here: the list of files to link must have an entry.
bool DriverVendor::readyToLink(BuildSteps &steps) const
{
    if (!steps.record().libraryFiles.empty())
        return true;
    platform::ShowMessage(steps.host().text(kTextNoLinkFiles));
    return false;
}

bool DriverVendor::translate(BuildSteps &steps, const std::string &path, bool clearPanes,
                             bool compile, const Step &spec) const
{
    BuildHost &host = steps.host();
    // Messages are pumped before the flag is read, so when clearPanes is false a cancel handled
    // there already stops this file.
    host.pumpMessages();
    if (clearPanes)
        steps.setAborted(false);
    else if (steps.aborted())
        return false;
    BuildSteps::StepScope scope(steps, compile);
    const std::string folder = folderOf(path);
    steps.nameStep(path, compile, compile ? ".hex" : ".obj");

    if (steps.upToDate(path, compile ? ToolKind::Compiler : ToolKind::Assembler))
        return true;

    const std::string tmpOut = folder + kTmpOut;
    std::vector<std::string> outputs = spec.outputs;
    outputs.push_back(tmpOut);
    if (!steps.guardSources(outputs) || !steps.deleteAll(outputs))
        return false;

    const std::string program = steps.resolveOrReport(
        spec.tool.executable, compile ? "Compiler not found: %s\n" : "Assembler not found: %s\n");
    bool ran = false;
    if (!steps.aborted()) {
        std::vector<TemplateBinding> bindings
            = {{"<Executable Name>", TemplateValue::file(program)},
               {"<Input File(s)>", TemplateValue::file(spec.input)},
               {"<Flags>", TemplateValue::flags(spec.tool.flags, spec.extraFlags)}};
        // The output placeholder is bound only when the step names an output.
        if (!spec.output.empty())
            bindings.push_back({"<Output File>", TemplateValue::file(spec.output)});
        ToolRunSpec run;
        run.messageId = compile ? kTextCompiling : kTextAssembling;
        run.arguments = expandCommandTemplate(spec.tool.templ, bindings);
        run.shown
            = shownCommand(spec.tool.templ, spec.quoteExecutable ? inQuotes(program) : program,
                           inQuotes(spec.input), spec.tool.flags + spec.shownExtraFlags,
                           spec.output.empty() ? std::string() : inQuotes(spec.output));
        run.folder = folder;
        run.output = tmpOut;
        run.clearPanes = clearPanes;
        host.appendBuildOutput("\n");
        ran = steps.runTool(run);
        // A run that counts as successful is still turned into a failure when the step asks for a
        // scan and the output holds an error.
        if (ran && spec.scanForError && OutputHasError(tmpOut))
            ran = false;
    }
    // Read once, so the report and the return value rest on the same state.
    const bool aborted = steps.aborted();
    ReportToolStep(host, tmpOut, ran, aborted,
                   compile ? kTextCompileCancelled : kTextAssembleCancelledDriver,
                   compile ? kTextCompileFailed : kTextAssembleFailed, clearPanes);
    if (!aborted && ran)
        return true;
    // Without clearPanes the flag stays set, and the next such call returns at the top.
    if (clearPanes)
        steps.setAborted(false);
    return false;
}

} // namespace qm::toolchain
