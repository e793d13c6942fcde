// 100 parallel HTTP GETs of a 16 KiB body from a server on the loopback address: through the
// engine's WWW (one transfer thread per request, the bytes taken by the polling thread) against
// the peer, one libcurl multi handle driving the same 100 transfers on this thread. The server is
// the same for both (a thread per connection), so the difference is the client's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>
#include <vector>

#include "Classes/WebRequest/WWW.h"
#include "Platform/Net/TestSupport/LoopbackHTTPServer.h"
#include "Runtime/Core/Thread.h"

namespace
{
constexpr int kParallelRequests = 100;

LoopbackHTTPServer& BenchmarkServer()
{
    static LoopbackHTTPServer server([](const LoopbackHTTPServer::Request&) {
        static const std::string body(16384, 'w');
        return LoopbackHTTPServer::Reply("200 OK", body);
    });
    return server;
}

void BM_WWW_ParallelLocalRequests(benchmark::State& state)
{
    const std::string url = BenchmarkServer().URL("/data");
    size_t bytes = 0;
    for (auto _ : state)
    {
        std::vector<WWW*> requests;
        requests.reserve(kParallelRequests);
        for (int i = 0; i < kParallelRequests; ++i)
            requests.push_back(WWW::Create(url, nullptr, 0, {}));
        // Polled the way the player loop does, with a short sleep between passes.
        size_t open = requests.size();
        while (open > 0)
        {
            open = 0;
            for (WWW* request : requests)
                open += request->IsDone() ? 0 : 1;
            if (open > 0)
                Thread::Sleep(0.0001);
        }
        for (WWW* request : requests)
        {
            bytes += request->GetBytes().size();
            WWW::Release(request);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WWW_ParallelLocalRequests)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t CountPeerBytes(char*, size_t size, size_t count, void* user)
{
    *static_cast<size_t*>(user) += size * count;
    return size * count;
}

void BM_CurlMultiPeer_ParallelLocalRequests(benchmark::State& state)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = BenchmarkServer().URL("/data");
    size_t bytes = 0;
    for (auto _ : state)
    {
        CURLM* multi = curl_multi_init();
        std::vector<CURL*> handles;
        for (int i = 0; i < kParallelRequests; ++i)
        {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CountPeerBytes);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bytes);
            curl_multi_add_handle(multi, easy);
            handles.push_back(easy);
        }
        int running = 1;
        while (running > 0)
        {
            curl_multi_perform(multi, &running);
            if (running > 0)
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        for (CURL* easy : handles)
        {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_CurlMultiPeer_ParallelLocalRequests)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
