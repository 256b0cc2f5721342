// A host may call the module on a thread with a small stack. A configuration nested deep enough to
// overflow it while being parsed is refused at GLOBAL_SETUP like any malformed one, and the host
// goes on.

#include "AnotherThread.h"
#include "ScenarioBundle.h"

#include "host/Host.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

namespace
{

using host::Host;

// Runs GLOBAL_SETUP on a thread whose stack holds 512 KB.
PF_Err GlobalSetupOnASmallStack(Host& host)
{
    struct Call
    {
        Host* m_Host;
        PF_Err m_Err = PF_Err_NONE;
    } call{&host};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    auto body = [](void* data) -> void*
    {
        auto* c = static_cast<Call*>(data);
        c->m_Err = c->m_Host->globalSetup();
        return nullptr;
    };
    const int created = pthread_create(&thread, &attributes, body, &call);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(created, 0);
    if (created == 0)
        pthread_join(thread, nullptr);
    return call.m_Err;
}

TEST(DeepConfig, NestingPastTheLimitFailsGlobalSetupOnASmallStackAndNothingElse)
{
    e2e::Files files = e2e::ShippedContent();
    std::string deep;
    for (int i = 0; i < 60000; ++i)
        deep += "<a>";
    files["config.xml"] = deep;
    e2e::ScenarioBundle bundle;
    bundle.setContent(files);
    Host host(Host::App::AfterEffects);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();

    EXPECT_EQ(GlobalSetupOnASmallStack(host), PF_Err_UNKNOWN_EXCEPTION);
    EXPECT_EQ(host.globalData(), nullptr);
    EXPECT_EQ(host.escapedExceptions(), 0);
    EXPECT_EQ(e2e::FromAnotherThread(host, PF_Cmd_ABOUT), PF_Err_NONE);
    EXPECT_EQ(host.aboutText(), "\n\n");
}

} // namespace
