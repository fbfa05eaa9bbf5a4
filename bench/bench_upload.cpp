// Upload of a 40 MB file over SFTP to the tests' sshd on 127.0.0.1 (needs root
// and openssh-server, as the upload tests do). Counter: bytes_per_second of
// the whole PutFile (open, writes, close, rename); the upload should reach
// 20 MB/s on loopback at least.

#include "service/SFTPClient.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchSetup.h"
#include "tests/service/TestSshServer.h"

namespace {

constexpr qint64 kFileSize = 40 * 1000 * 1000;

void BM_Upload40MB(benchmark::State& state)
{
    const QString why = TTestSshServer::Unavailable();
    if (!why.isEmpty()) {
        state.SkipWithError(qPrintable(why));
        return;
    }
    TTestSshServer server;
    if (!server.Running()) {
        state.SkipWithError(qPrintable(QStringLiteral("sshd did not start: ") + server.Log()));
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("upload.bin"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no local file");
            return;
        }
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 131) ^ (i >> 7));
        for (qint64 written = 0; written < kFileSize; written += block.size())
            f.write(block.constData(), std::min<qint64>(block.size(), kFileSize - written));
    }
    TUploadEndpoint e;
    e.Host = QStringLiteral("127.0.0.1");
    e.Port = server.Port;
    e.User = server.User;
    e.Password = server.Password;
    e.KnownHostsFile = dir.filePath(QStringLiteral("known_hosts"));
    TSFTPClient client(e);
    client.VerifyHostKey = [](const QString&, const QString&) { return true; };
    try {
        client.Connect();
        for (auto _ : state)
            client.PutFile(file, QStringLiteral("upload.bin"));
    } catch (const ESFTPError& error) {
        state.SkipWithError(qPrintable(error.Text()));
        return;
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_Upload40MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return BenchSetup::RunBenchmarks(argc, argv);
}
