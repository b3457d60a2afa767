# A minimal peer of the TCP storage protocol, for the TCP server's tests and the storage
# benchmark. Included as "support/TcpTestClient.h".
ondrix_add_static_library(OndrixTcpTestClient AS support
    SOURCES TcpTestClient.h
    LINKS OndrixStorageProtocol OndrixFrameworkNetwork OndrixTestBasics)
