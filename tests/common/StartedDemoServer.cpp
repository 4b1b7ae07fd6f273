/*
 * Starts the demo server and waits until it is ready; a std::exception from that wait becomes a
 * non-fatal test failure, so the constructor still returns normally.
 */
#include "StartedDemoServer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace testsupport {

StartedDemoServer::StartedDemoServer(const QStringList& arguments, const QString& errorFile)
    : server_(arguments, support::demoServerProgram(), errorFile)
{
    try {
        server_.waitReady();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

QStringList sampleServerArguments(const QStringList& faults)
{
    return QStringList{"--data", support::sampleDataFile()} + faults;
}

} // namespace testsupport
