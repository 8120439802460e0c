/*
 * Checks MemoryAllocator against the process's resident memory, read from /proc. initTestCase
 * turns on reuseFreedBlocks once, before anything is measured. After that, freed blocks stay in
 * the heap, so a second round of allocations of the same sizes should take no fresh pages.
 * releaseFreedMemory should hand back only the freed bytes beyond the slack it is given. The
 * helpers allocate blocks and write every byte, so each page is resident before it is freed and is
 * counted when it is taken again or released.
 */
#include "platform/MemoryAllocator.h"

#include <QFile>
#include <QtTest>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

class TestMemoryAllocator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void freedImageBuffersAreReusedWithoutNewMemory_data();
    void freedImageBuffersAreReusedWithoutNewMemory();
    void freedMemoryBeyondTheSlackGoesBackToTheSystem();
};

namespace {

constexpr qint64 mebibyte = qint64(1) << 20;

// The second field of statm is the number of resident pages, so multiplying it by the page size
// gives bytes. It returns -1 when the file cannot be opened or has fewer than two fields, and
// initTestCase takes that as a reason to skip.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// Blocks of `bytes` each, written through so that every page is resident.
std::vector<void *> writtenBlocks(int count, qint64 bytes)
{
    std::vector<void *> blocks;
    for (int i = 0; i < count; ++i) {
        void *block = std::malloc(size_t(bytes));
        // Writing every byte makes each page resident; without it, untouched pages would not show
        // in the measurements.
        std::memset(block, i + 1, size_t(bytes));
        blocks.push_back(block);
    }
    return blocks;
}

void freeAll(std::vector<void *> &blocks)
{
    for (void *block : blocks)
        std::free(block);
    blocks.clear();
}

} // namespace

void TestMemoryAllocator::initTestCase()
{
    // Must run before either test measures anything, since both rely on freed blocks being held
    // instead of returned.
    MemoryAllocator::reuseFreedBlocks();
    if (residentBytes() < 0)
        QSKIP("no /proc/self/statm to read resident memory from");
}

void TestMemoryAllocator::freedImageBuffersAreReusedWithoutNewMemory_data()
{
    QTest::addColumn<qint64>("blockBytes");
    QTest::newRow("900 by 700 RGB32") << qint64(900 * 700 * 4);
    QTest::newRow("1800 by 1400 RGB32") << qint64(1800 * 1400 * 4);
    QTest::newRow("12-megapixel luma plane") << qint64(4032 * 3024);
}

void TestMemoryAllocator::freedImageBuffersAreReusedWithoutNewMemory()
{
    QFETCH(qint64, blockBytes);
    // A first round of decodes leaves its buffers freed in the heap.
    std::vector<void *> blocks = writtenBlocks(4, blockBytes);
    freeAll(blocks);
    // For the 900 by 700 row each block is 2,520,000 bytes, so at least 10,080,000 freed bytes
    // must be held.
    QVERIFY(MemoryAllocator::freedBytesHeld() >= 4 * blockBytes);
    // The next round of the same sizes takes them again: no fresh pages.
    const qint64 before = residentBytes();
    blocks = writtenBlocks(4, blockBytes);
    const qint64 grown = residentBytes() - before;
    freeAll(blocks);
    // Growth below half a block tolerates small bookkeeping pages but still fails if one block's
    // pages were fetched anew.
    QVERIFY2(grown < blockBytes / 2, qPrintable(QString("grew by %1 bytes").arg(grown)));
    // A slack of zero gives back everything held, so this row's blocks do not count in later
    // measurements.
    MemoryAllocator::releaseFreedMemory(0);
}

void TestMemoryAllocator::freedMemoryBeyondTheSlackGoesBackToTheSystem()
{
    const qint64 blockBytes = 10 * mebibyte;
    std::vector<void *> blocks = writtenBlocks(5, blockBytes);
    freeAll(blocks);
    const qint64 held = MemoryAllocator::freedBytesHeld();
    QVERIFY(held >= 5 * blockBytes);

    // Within the slack, nothing is given back.
    const qint64 before = residentBytes();
    // A slack one mebibyte above what is held leaves nothing to release: the call reports false
    // and resident memory must not fall by a whole block.
    QVERIFY(!MemoryAllocator::releaseFreedMemory(held + mebibyte));
    QVERIFY(residentBytes() > before - blockBytes);

    // Beyond it, the freed pages leave the process.
    QVERIFY(MemoryAllocator::releaseFreedMemory(held - mebibyte));
    const qint64 released = before - residentBytes();
    QVERIFY2(released > 4 * blockBytes,
             qPrintable(QString("released only %1 MiB").arg(released / mebibyte)));
}

QTEST_GUILESS_MAIN(TestMemoryAllocator)
#include "tst_memoryallocator.moc"
