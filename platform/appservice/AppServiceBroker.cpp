// The broker's facade and the client's end of a connection; the parts live beside: the pending
// request, the objects handed to a service, service activation, the connection (Channel) and
// what one broker's connections share (BrokerCore).
#include <Ondrix/Platform/AppServiceBroker.h>
#include <Ondrix/Platform/AppServiceBrokerTesting.h>

#include "BrokerCore.h"
#include "Channel.h"

namespace Ondrix::Platform {

using AppServiceDetails::BrokerCore;
using AppServiceDetails::Channel;

// ---- the broker ------------------------------------------------------------------------------

AppServiceBroker& AppServiceBroker::instance() {
    // Created on first use, which C++ makes thread-safe, and never deleted, so the destructor with
    // its thread joins does not run at process exit.
    static AppServiceBroker* broker = new AppServiceBroker();
    return *broker;
}

AppServiceBroker::AppServiceBroker(AppServiceBrokerSettings settings)
    : m_core(std::make_shared<BrokerCore>(settings)) {}

AppServiceBroker::~AppServiceBroker() {
    // Closes the channels still alive and joins the worker threads. This blocks until running jobs
    // have returned, so it must not happen on one of those threads.
    m_core->shutDown();
}

void AppServiceBroker::registerService(const std::string& packageFamilyName, const std::string& serviceName,
                                       const std::string& libraryBaseName,
                                       const std::string& activatableClassId) {
    m_core->registry().registerService(packageFamilyName, serviceName, {libraryBaseName, activatableClassId});
}

void AppServiceBroker::setLibraryFolder(const std::string& folder) {
    m_core->registry().setLibraryFolder(folder);
}
std::string AppServiceBroker::libraryFolder() const {
    return m_core->registry().libraryFolder();
}
void AppServiceBroker::setSettings(const AppServiceBrokerSettings& settings) {
    // A wait already running keeps the timeout it began with, and threads above a lowered limit
    // stay until shut-down.
    m_core->setSettings(settings);
}
AppServiceBrokerSettings AppServiceBroker::settings() const {
    return m_core->settings();
}

// ---- testing ---------------------------------------------------------------------------------

void AppServiceBrokerTesting::forceCloseServiceSides(AppServiceBroker& broker) {
    // channels() answers a copied list of owning pointers, so the core's lock is free during the
    // loop and no channel can vanish in the middle of it.
    for (const auto& channel : broker.m_core->channels())
        channel->forceCloseServiceSide();
}

void AppServiceBrokerTesting::failNextSends(AppServiceBroker& broker, int count) {
    // Replaces the count still pending rather than adding to it; a negative count clears it.
    broker.m_core->failNextSends(count);
}

// ---- the client's end ------------------------------------------------------------------------

AppServiceConnection::AppServiceConnection(AppServiceBroker& broker)
    : m_channel(std::make_shared<Channel>(broker.m_core)) {
    // The core keeps a weak pointer only: being listed does not keep the channel alive, but lets
    // the broker's shut-down find and close it.
    broker.m_core->addChannel(m_channel);
}

AppServiceConnection::~AppServiceConnection() {
    // Jobs already posted hold the channel themselves, so it can outlive this object until they
    // finish.
    m_channel->close();
}

void AppServiceConnection::setAppServiceName(const std::string& name) {
    m_channel->setName(name);
}
std::string AppServiceConnection::appServiceName() const {
    return m_channel->name();
}
void AppServiceConnection::setPackageFamilyName(const std::string& name) {
    m_channel->setFamily(name);
}
std::string AppServiceConnection::packageFamilyName() const {
    return m_channel->family();
}
AppServiceConnectionStatus AppServiceConnection::open() {
    // Blocks the caller until the activation has ended or the open timeout has passed.
    return m_channel->open();
}
AppServiceResponse AppServiceConnection::sendMessage(const ValueSet& message) {
    return m_channel->send(message);
}
int64_t AppServiceConnection::addServiceClosed(ClosedHandler handler) {
    return m_channel->addClosedHandler(std::move(handler));
}
void AppServiceConnection::removeServiceClosed(int64_t token) {
    m_channel->removeClosedHandler(token);
}
void AppServiceConnection::close() {
    m_channel->close();
}

} // namespace Ondrix::Platform
