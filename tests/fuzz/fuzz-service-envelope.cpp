// The envelope of every answer of the operator's services: code, info, request id, data.

#include "common/request/request-result.h"

#include "fuzz-support.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = fuzz::bytesOf(data, size);
    for (const int transport : {200, 500}) {
        const RequestResult result(transport, body);
        if (result.isOk() && result.code() != 0)
            __builtin_trap();  // success is the service's own code 0
        (void)result.errorText();
        (void)result.data();
        (void)result.requestId();
    }
    return 0;
}
