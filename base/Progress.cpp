/*
 * Hands out progress displays, either from a caller's maker or from the installed factory. When
 * neither gives one, a silent display is used that only keeps its values.
 */
#include "base/Progress.h"

namespace {
std::unique_ptr<IProgress> NullFactory(const QString& caption)
{
    auto p = std::make_unique<TNullProgress>();
    p->SetCaption(caption);
    return p;
}
TProgressFactory g_factory = &NullFactory;
}

std::unique_ptr<IProgress> MakeProgress(const TNewProgress& newProgress, const QString& caption)
{
    std::unique_ptr<IProgress> progress = newProgress ? newProgress(caption) : nullptr;
    // A maker that returns null also gets the silent display, so callers never receive null.
    return progress ? std::move(progress) : NullFactory(caption);
}

std::unique_ptr<IProgress> CreateProgress(const QString& caption)
{
    return g_factory(caption);
}

void SetProgressFactory(TProgressFactory factory)
{
    g_factory = factory ? factory : &NullFactory;
}
