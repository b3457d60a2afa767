# Small interfaces and objects that exercise the contract runtime, for the contract's tests, their
# fixture libraries and the contract benchmark. Included as "support/TestInterfaces.h".
ondrix_add_static_library(OndrixContractTestInterfaces AS support
    SOURCES TestInterfaces.h
    LINKS OndrixContract)
