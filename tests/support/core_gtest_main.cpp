#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests without widgets still need an event loop for sockets and processes.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
