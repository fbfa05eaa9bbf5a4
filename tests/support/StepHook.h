#pragma once
// A read's progress that hands each document, caption and event hook to the test
// and stops the read when asked to.
#include "base/Progress.h"

#include <QString>

#include <functional>

class TStepHook : public TNullProgress
{
public:
    void Step() override
    {
        TNullProgress::Step();
        ++Documents;
        if (OnDocument)
            OnDocument(Documents);
    }
    void SetCaption(const QString& caption) override
    {
        TNullProgress::SetCaption(caption);
        if (OnCaption)
            OnCaption(caption);
    }
    bool Cancelled() const override { return CancelAfter > 0 && Documents >= CancelAfter; }
    void SetBeforeEvents(std::function<void()> hook) override { BeforeEvents = std::move(hook); }

    std::function<void(const QString&)> OnCaption;
    std::function<void(int)> OnDocument;
    std::function<void()> BeforeEvents;
    int CancelAfter = 0;
    int Documents = 0;
};
