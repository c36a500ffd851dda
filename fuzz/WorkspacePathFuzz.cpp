// Fuzz target: workspace references, parsed and resolved against a small workspace, on arbitrary
// text. A reference is only ever split and looked up, never evaluated.
#include "tessary/window/BrevantWorkspace.h"
#include "tessary/window/WorkspacePath.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A function-local static builds the small store on the first call and keeps it for later runs. It
// is handed out as const, so one input cannot change what the next one looks up.
const core::DataDict& workspace()
{
    static const core::DataDict store = [] {
        core::DataDict d;
        const core::NdArray image(core::DType::UInt8, {4, 5});
        d.set("img", image);
        d.set("lst", core::ValueList{image, "text", core::ValueList{1, 2}});
        // The text key "0" and the integer key 0 are separate entries here, an image and a text,
        // so both kinds of key are present side by side.
        d.set("d", core::ValueDict{{core::ValueKey{QStringLiteral("0")}, image},
                                   {core::ValueKey{std::int64_t{0}}, "int key"},
                                   {core::ValueKey{QStringLiteral("inner")}, core::ValueList{image}}});
        d.set("none", core::Value{});
        return d;
    }();
    return store;
}

void check(bool condition)
{
    // abort() also stops builds with NDEBUG, where assert() would vanish.
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reference = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = tessary::parseWorkspacePath(reference);
    if (parsed) {
        check(reference.startsWith(tessary::kWorkspacePrefix));
        check(!parsed->root.isEmpty() && !parsed->root.contains(u'['));
        QString rebuilt = tessary::kWorkspacePrefix.toString() + parsed->root;
        for (const auto& step : parsed->steps) {
            check(!step.text.isEmpty() && !step.text.contains(u']') && !step.text.contains(u'\n'));
            // This holds one way only: an index requires a whole number, but a whole number may
            // come without an index.
            check(!step.index || step.wholeNumber);
            check(!step.key.startsWith(u'\'') && !step.key.startsWith(u'"'));
            check(!step.key.endsWith(u'\'') && !step.key.endsWith(u'"'));
            // The bracket's text goes back, not the key, because the key has no quotes at its ends
            // and could not restore them.
            rebuilt += u'[' + step.text + u']';
        }
        // The parts put back together read as the same reference.
        check(tessary::parseWorkspacePath(rebuilt) == parsed);
    }
    const auto value = tessary::_resolve_ws_path(&workspace(), reference);
    // A value requires a parsed reference, while a well-formed reference to an unknown name may
    // give no value.
    check(!value || parsed);
    if (value) tessary::_coerce_workspace_data_to_images(*value, reference);
    return 0;
}
