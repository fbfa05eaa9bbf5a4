// bellwyn-demodb: builds the demo ERP database.
//   bellwyn-demodb --out FILE [--seed N] [--size N] [--year N]
#include "tools/DemoERPBuilder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

// Leaves *value as it is when the option is absent, so the caller's default stands. Otherwise the
// text must read as a whole number within min and max, both inclusive: with min 2000, "1999"
// fails, and so does "12a", since toLongLong then reports failure. On failure it prints the
// allowed range to stderr and returns false.
bool ReadNumber(const QCommandLineParser& parser, const QString& name, qint64 min, qint64 max, qint64* value)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const qint64 v = parser.value(name).toLongLong(&ok);
    if (!ok || v < min || v > max) {
        std::fprintf(stderr, "bellwyn-demodb: --%s must be a number from %lld to %lld\n", qPrintable(name),
                     static_cast<long long>(min), static_cast<long long>(max));
        return false;
    }
    *value = v;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bellwyn-demodb"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds the demo ERP database (the SQLite stand-in of the ERP)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("Database file to write."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Seed of the data (default 1)."), QStringLiteral("n")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Invoices of the year (default 300)."), QStringLiteral("n")});
    parser.addOption({QStringLiteral("year"), QStringLiteral("Business year (default 2024)."), QStringLiteral("n")});
    parser.addOption({QStringLiteral("positions"),
                      QStringLiteral("Articles per invoice; 0 mixes them (default)."), QStringLiteral("n")});
    parser.addOption({QStringLiteral("cashbook"),
                      QStringLiteral("Entries of the point-of-sale cash book (default size / 4 + 20)."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("erp-version"),
                      QStringLiteral("ERP version (default %1); below 1.6 the older generation's tables are written.")
                          .arg(QString::fromLatin1(StandInDefaultVersion)),
                      QStringLiteral("version")});
    parser.addOption({QStringLiteral("quiet"), QStringLiteral("Print nothing on success.")});
    // process() handles --help and unknown options itself and ends the program there.
    parser.process(app);

    // Any positional argument, or a missing or empty --out, is a usage error. Exit code 2 marks a
    // usage error, 1 a failed build.
    if (!parser.positionalArguments().isEmpty() || !parser.isSet(QStringLiteral("out"))
        || parser.value(QStringLiteral("out")).isEmpty()) {
        std::fprintf(stderr, "usage: bellwyn-demodb --out FILE [--seed N] [--size N] [--year N] [--erp-version V]\n");
        return 2;
    }
    TDemoERPOptions options;
    // Seed, size and year start from the defaults of TDemoERPOptions. Positions 0 and cashbook -1
    // are passed on unchanged when their options are absent.
    qint64 seed = options.Seed, size = options.Size, year = options.Year, positions = 0, cashbook = -1;
    // The chain stops at the first bad option, so at most one message is printed. The seed's upper
    // bound is the largest quint32, so the cast below keeps every accepted seed, and the other
    // ranges fit in int.
    if (!ReadNumber(parser, QStringLiteral("seed"), 0, 0xFFFFFFFFLL, &seed)
        || !ReadNumber(parser, QStringLiteral("size"), 0, 100000, &size)
        || !ReadNumber(parser, QStringLiteral("year"), 2000, 2099, &year)
        || !ReadNumber(parser, QStringLiteral("positions"), 0, 50, &positions)
        || !ReadNumber(parser, QStringLiteral("cashbook"), -1, 1000000, &cashbook))
        return 2;
    options.Seed = quint32(seed);
    options.Size = int(size);
    options.Year = int(year);
    options.PositionsPerDocument = int(positions);
    options.CashBookEntries = int(cashbook);
    // The version text is only trimmed here, not checked; it is passed to the builder as given.
    if (parser.isSet(QStringLiteral("erp-version")))
        options.Version = parser.value(QStringLiteral("erp-version")).trimmed();

    const QString out = parser.value(QStringLiteral("out"));
    // The timer covers only the build, not the parsing above.
    QElapsedTimer timer;
    timer.start();
    QString error;
    TDemoERPSummary s;
    if (!BuildDemoERP(out, options, &error, &s)) {
        std::fprintf(stderr, "bellwyn-demodb: %s\n", qPrintable(error));
        return 1;
    }
    // The credit-note figure is the total of both kinds, with those without a number in brackets.
    // The cancellation figure likewise totals both kinds, with those made by credit note in
    // brackets.
    if (!parser.isSet(QStringLiteral("quiet")))
        std::printf("%s: %d invoices (%d drafts), %d credit notes (%d without number), %d cancellations "
                    "(%d by credit note), %d customers, %d cash-book entries; seed %u, %.1f s\n",
                    qPrintable(out), s.Invoices, s.Drafts, s.CreditNotes + s.CreditNotesWithoutNumber,
                    s.CreditNotesWithoutNumber, s.Cancellations + s.CancellationsByCreditNote,
                    s.CancellationsByCreditNote, s.Customers, s.CashBookEntries, options.Seed,
                    timer.elapsed() / 1000.0);
    return 0;
}
