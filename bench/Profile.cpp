#include "Profile.h"

#include "ClientWindow.h"

#include "app/AddressTreeModel.h"
#include "app/Unit1.h"
#include "log/LogStore.h"
#include "platform/Heap.h"
#include "protocol/AddressTree.h"
#include "protocol/AnswerAssembler.h"
#include "protocol/StringList.h"
#include "protocol/TreeStream.h"
#include "session/AnswerReader.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace {

// Calls f(std::string_view chunk) for each read of the answer, in order.
template <class F>
void forEachChunk(const Received& answer, F&& f)
{
    std::size_t at = 0;
    for (const std::size_t size : answer.chunks) {
        f(std::string_view(answer.bytes).substr(at, size));
        at += size;
    }
}

void part(const char* name, const Summary& s, const Summary& total)
{
    std::printf("  %-40s %9.1f ms  %+9.1f MB  %5.0f %% of C's time\n", name, s.ms, double(s.peakGrowth) / 1e6,
                total.ms > 0 ? 100 * s.ms / total.ms : 0.0);
}

} // namespace

void profileRows(quint16 port, const Received& answer, std::size_t nodes, const Summary& cTotal, int runs)
{
    std::vector<Sample> log, assembly, begun, finished, parse, model;
    // As the window's log has them: each read a share of the answer's buffer, which
    // the assembly has already written (and which its row counts).
    const protocol::SharedText shared{std::string(answer.bytes)};
    for (int i = 0; i < runs; ++i) {
        {
            LogStore store;
            log.push_back(measure([&] {
                forEachChunk(answer, [&](std::string_view c) {
                    const std::size_t at = static_cast<std::size_t>(c.data() - answer.bytes.data());
                    store.appendShared(shared.substr(at, protocol::cutAtNul(c).size()));
                });
            }));
        }
        protocol::SharedText assembled;
        {
            protocol::AnswerAssembler assembler;
            assembly.push_back(measure([&] {
                // As the window reads, less the kernel's copy: each read's bytes put
                // straight into the room the assembly gives.
                forEachChunk(answer, [&](std::string_view c) {
                    std::memcpy(assembler.readInto(c.size()).data(), c.data(), c.size());
                    protocol::AnswerAssembler::Fed fed = assembler.feedRead(c.size());
                    if (!fed.answers.empty())
                        assembled = std::move(fed.answers.front());
                });
            }));
        }
        if (assembled.empty())
            throw std::runtime_error("profile: the assembly gave no answer");
        {
            // As the window's worker builds it: fed the answer's whole lines a slice at
            // a time while the reads arrive, then finished once the answer is complete.
            protocol::TreeStream stream;
            begun.push_back(measure([&] {
                const std::string_view text = assembled.view();
                for (std::size_t at = session::AnswerReader::sliceBytes; at < text.size();
                     at += session::AnswerReader::sliceBytes) {
                    const std::size_t lines = text.find_last_of("\r\n", at) + 1;
                    stream.feed(assembled.substr(0, lines));
                }
            }));
            protocol::TreeLoad streamed;
            finished.push_back(measure([&] { streamed = stream.finish(assembled); }));
            if (streamed.tree.size() != nodes)
                throw std::runtime_error("profile: the tree begun as it arrived has another size than A found");
        }
        protocol::TreeLoad load;
        parse.push_back(measure([&] { load = protocol::parseRCT(std::move(assembled)); }));
        if (load.tree.size() != nodes)
            throw std::runtime_error("profile: the tree has another size than A found");
        ClientWindow window(port);
        model.push_back(measure([&] {
            window.form().treeModel()->setTree(std::move(load.tree));
            QCoreApplication::processEvents();
            platform::trimHeap();
        }));
    }
    const Summary l = summarize(log), a = summarize(assembly), b = summarize(begun), f = summarize(finished),
                  p = summarize(parse), m = summarize(model);
    // The tree is begun on the worker while the window reads: only its finish comes
    // after the last read, so only that is part of C's time in a row.
    Summary rest;
    rest.ms = cTotal.ms - (l.ms + a.ms + f.ms + m.ms);
    std::printf("  C in parts, each replayed alone on A's %zu reads, medians of %d; peak growth of each part alone\n",
                answer.chunks.size(), runs);
    part("socket reads, event loop (C less the rest)", rest, cTotal);
    part("log append (LogStore, into the reads)", l, cTotal);
    part("read into the assembly, assembly", a, cTotal);
    part("tree begun as it arrives (worker, beside)", b, cTotal);
    part("tree finished once complete (worker)", f, cTotal);
    part("model reset, first paint, malloc_trim", m, cTotal);
    part("for reference: the whole tree at once", p, cTotal);
}

} // namespace bench
