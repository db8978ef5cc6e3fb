#pragma once

#include "TestScreen.h"
#include "XvfbServer.h"

#include <tessagrab/CaptureComponent.h>

#include <gtest/gtest.h>

#include <memory>

namespace tessagrab::testing {

constexpr std::uint32_t opaque(std::uint32_t rgb) { return 0xff000000u | rgb; }

// One private server for a whole test binary (started by the first test that
// needs it), a connection of the test's own, and a fresh component per test.
template <bool WindowManager>
class CaptureTestFixture : public ::testing::Test {
protected:
    static constexpr std::uint32_t background = 0x203040;

    static void SetUpTestSuite()
    {
        server_ = new XvfbServer({.width = 1024, .height = 768, .depth = 24, .windowManager = WindowManager});
        screen_ = new TestScreen(server_->displayName());
    }
    static void TearDownTestSuite()
    {
        delete screen_;
        delete server_;
        screen_ = nullptr;
        server_ = nullptr;
    }

    void SetUp() override
    {
        screen_->paintRoot(background);
        component_ = createX11CaptureComponent(server_->displayName().c_str());
    }

    Picture capture(Variant value)
    {
        EXPECT_TRUE(value.isPicture()) << Variant::tagName(value.tag());
        return value.isPicture() ? value.toPicture() : Picture();
    }

    void setRegion(int left, int top, int width, int height)
    {
        component_->RegionLeft(Variant::int32(left));
        component_->RegionTop(Variant::int32(top));
        component_->RegionWidth(Variant::int32(width));
        component_->RegionHeight(Variant::int32(height));
        component_->UseRegion(Variant::boolean(true));
    }

    static XvfbServer& server() { return *server_; }
    static TestScreen& screen() { return *screen_; }
    CaptureComponent& component() { return *component_; }
    void destroyComponent() { component_.reset(); }

private:
    static inline XvfbServer* server_ = nullptr;
    static inline TestScreen* screen_ = nullptr;
    std::unique_ptr<CaptureComponent> component_;
};

// The error message a call throws, or "" when it does not throw.
template <typename Call>
std::string errorOf(Call&& call)
{
    try {
        call();
    } catch (const CaptureError& error) {
        return error.what();
    }
    return "";
}

} // namespace tessagrab::testing
