#pragma once

#include "framesharing/Observer.h"

#include "GlContext.h"
#include "PipeWireSession.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvane::test::sharing {

// A private PipeWire session, a GL context on this thread and a directory for the frames clients take.
class FrameSharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDir = std::filesystem::path(mSession.runtimeDir()) / "frames";
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override { framesharing::setObserver(nullptr); }

    PipeWireSession mSession;
    GlContext mGl;
    std::filesystem::path mDir;
};

} // namespace orvane::test::sharing
