/*
 * Exercises the test host with two small gateways run through testhost::call, and reads Workspace
 * arrays back through the mex.h accessors. The gateways stand in for extension modules: one
 * follows the output rules and can fail on request, the other ignores the number of outputs asked
 * for. Input arrays belong to a Workspace local to the test, so it has to outlive the reads.
 * Output arrays belong to the CallResult, which is why results are kept in a variable while their
 * contents are checked.
 */
#include <gtest/gtest.h>

#include "testhost.h"

namespace {

// Doubles its first argument; prints the element count; fails on request.
void doubler(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // The count is tested first, so prhs[1] is not touched when the flag is left out.
    if (nrhs > 1 && mxGetScalar(prhs[1]) != 0) {
        plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL); // discarded with the error
        mexErrMsgTxt("asked to fail");
    }
    size_t n = mxGetNumberOfElements(prhs[0]);
    mexPrintf("%d elements\n", int(n));
    plhs[0] = mxCreateDoubleMatrix(mxGetM(prhs[0]), mxGetN(prhs[0]), mxREAL);
    for (size_t i = 0; i < n; ++i)
        mxGetPr(plhs[0])[i] = 2 * mxGetPr(prhs[0])[i];
    // With nlhs 0 or 1 there is room for one array only, so the second slot is written just on
    // request.
    if (nlhs >= 2)
        plhs[1] = mxCreateDoubleMatrix(0, 0, mxREAL);
}

// Writes two outputs whatever the caller asked for.
void greedy(int, mxArray* plhs[], int, const mxArray*[])
{
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    plhs[1] = mxCreateDoubleMatrix(1, 1, mxREAL);
}

TEST(TestHost, CallsCaptureOutputAndPrintedText)
{
    testhost::Workspace ws;
    auto r = testhost::call(doubler, 2, {ws.matrix(2, 1, {1.5, -3})});
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(r.printed, "2 elements\n");
    ASSERT_EQ(r.outputs.size(), 2u);
    EXPECT_EQ(mxGetM(r.outputs[0]), 2u);
    EXPECT_EQ(testhost::values(r.outputs[0]), (std::vector<double> {3, -6}));
    EXPECT_NE(r.outputs[1], nullptr);
    EXPECT_FALSE(r.wroteBeyondSlots);
}

TEST(TestHost, ErrorEndsTheCallAndDiscardsOutputs)
{
    testhost::Workspace ws;
    auto r = testhost::call(doubler, 1, {ws.scalar(1), ws.scalar(1)});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "asked to fail");
    EXPECT_EQ(r.outputs[0], nullptr);
}

TEST(TestHost, DetectsWritesPastTheOutputRoom)
{
    // Room is max(nlhs, 1): asking for 0 or 1 outputs gives one slot and the second write lands
    // past it, while 2 fits both.
    EXPECT_TRUE(testhost::call(greedy, 0, {}).wroteBeyondSlots);
    EXPECT_TRUE(testhost::call(greedy, 1, {}).wroteBeyondSlots);
    EXPECT_FALSE(testhost::call(greedy, 2, {}).wroteBeyondSlots);
}

TEST(TestHost, ArraysReadLikeTheHost)
{
    testhost::Workspace ws;
    EXPECT_EQ(mxGetPr(ws.empty()), nullptr);
    EXPECT_EQ(mxGetNumberOfElements(ws.empty()), 0u);
    mxArray* name = ws.text("a0082.wav");
    EXPECT_TRUE(mxIsChar(name));
    // A text read as a scalar gives its first character code, 97 for 'a'.
    EXPECT_EQ(mxGetScalar(name), 97.0);
    char* s = mxArrayToString(name);
    EXPECT_STREQ(s, "a0082.wav");
    mxFree(s);
    // Copied into a buffer: whole, cut short, or no text at all.
    char buffer[16] = "xxxxxxxxxxxxxxx";
    // Nine characters and the terminator need exactly 10; with room for 6 below, five characters
    // remain and the result is 1.
    EXPECT_EQ(mxGetString(name, buffer, 10), 0);
    EXPECT_STREQ(buffer, "a0082.wav");
    EXPECT_EQ(mxGetString(name, buffer, 6), 1);
    EXPECT_STREQ(buffer, "a0082");
    EXPECT_EQ(mxGetString(ws.scalar(3), buffer, 16), 1);
    EXPECT_STREQ(buffer, "");
    mxArray* st = ws.structure({{"size", ws.scalar(3)}, {"frames", ws.row({1, 2, 3})}});
    mxArray* c = ws.cell(1, 2, {st, ws.scalar(7)});
    EXPECT_TRUE(mxIsCell(c));
    EXPECT_EQ(mxGetScalar(mxGetField(mxGetCell(c, 0), 0, "size")), 3.0);
    EXPECT_EQ(mxGetField(mxGetCell(c, 0), 0, "missing"), nullptr);
    EXPECT_EQ(mxGetCell(c, 2), nullptr);
    EXPECT_TRUE(mxIsComplex(ws.complexMatrix(1, 1)));
    EXPECT_TRUE(mxIsSparse(ws.sparseMatrix(2, 2)));
}

TEST(TestHost, StructureArraysAndOtherNumericClasses)
{
    testhost::Workspace ws;
    // Two elements of two fields take four values: a = 1 and b empty for element 0, then a = 3 and
    // b = "x" for element 1.
    mxArray* s =
        ws.structArray(1, 2, {"a", "b"}, {ws.scalar(1), nullptr, ws.scalar(3), ws.text("x")});
    EXPECT_EQ(mxGetNumberOfElements(s), 2u);
    EXPECT_EQ(mxGetScalar(mxGetField(s, 1, "a")), 3.0);
    EXPECT_EQ(mxGetNumberOfElements(mxGetField(s, 0, "b")), 0u);
    EXPECT_EQ(mxGetField(s, 2, "a"), nullptr);
    mxArray* i = ws.numeric("int32", 1, 2, {7, 8});
    EXPECT_FALSE(mxIsDouble(i));
    EXPECT_EQ(mxGetScalar(i), 7.0);
    EXPECT_EQ(mxGetPr(i), nullptr);
    EXPECT_TRUE(mxIsNumeric(i));
    mxArray* b = ws.numeric("logical", 1, 1, {1});
    EXPECT_TRUE(mxIsLogical(b));
    EXPECT_FALSE(mxIsNumeric(b));
    mxArray* f = ws.functionHandle();
    EXPECT_FALSE(mxIsNumeric(f) || mxIsLogical(f) || mxIsChar(f) || mxIsCell(f) || mxIsStruct(f));
}

} // namespace
