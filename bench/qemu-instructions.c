/* A plug-in for qemu-user that counts the guest instructions a benchmark runs in its
   timed loops: bench/instructions.sh loads it to count a cross-built corvane_bench under
   emulation, where callgrind cannot go. corvane_bench (with CORVANE_BENCH_MARKS set in its
   environment) makes a marker system call before each timed loop and one after it with
   the loop's iteration count; this counts every instruction executed between the two and
   prints, at exit, the total, the iterations and their ratio.

   Built by the script with the host's C compiler: cc -shared -fPIC -O2. The few
   declarations of QEMU's plug-in interface it uses are given here (version 1 of the
   interface, as qemu-user 7.2 offers it), so no QEMU headers are needed. */

#include <inttypes.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
typedef struct qemu_info_t qemu_info_t;

enum qemu_plugin_op
{
    QEMU_PLUGIN_INLINE_ADD_U64
};

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t) (qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_syscall_cb_t) (qemu_plugin_id_t id, unsigned int vcpu_index, int64_t num,
                                               uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4,
                                               uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8);
typedef void (*qemu_plugin_udata_cb_t) (qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb (qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_inline (struct qemu_plugin_tb* tb, enum qemu_plugin_op op, void* ptr, uint64_t imm);
size_t qemu_plugin_tb_n_insns (const struct qemu_plugin_tb* tb);
void qemu_plugin_register_vcpu_syscall_cb (qemu_plugin_id_t id, qemu_plugin_vcpu_syscall_cb_t cb);
void qemu_plugin_register_atexit_cb (qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
void qemu_plugin_outs (const char* string);

__attribute__ ((visibility ("default"))) int qemu_plugin_version = 1;

/* The marker: a system call number no kernel assigns (answered with ENOSYS). Argument 1
   is 0 at a loop's start and 1 at its end; argument 2 at the end is the iterations. */
#define MARK_SYSCALL 0x4342

static uint64_t executed;   /* every guest instruction, counted as each block runs */
static uint64_t startedAt;
static bool inLoop;
static uint64_t measured, iterations, loops;

static void translated (qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void) id;
    qemu_plugin_register_vcpu_tb_exec_inline (tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns (tb));
}

static void syscalled (qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                       uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8)
{
    (void) id; (void) vcpu; (void) a3; (void) a4; (void) a5; (void) a6; (void) a7; (void) a8;
    if (num != MARK_SYSCALL)
        return;
    if (a1 == 0)
    {
        startedAt = executed;
        inLoop = true;
    }
    else if (inLoop)
    {
        measured += executed - startedAt;
        iterations += a2;
        ++loops;
        inLoop = false;
    }
}

static void finished (qemu_plugin_id_t id, void* userdata)
{
    (void) id; (void) userdata;
    char line[256];
    snprintf (line, sizeof line, "qemu-instructions: %" PRIu64 " instructions in %" PRIu64 " iterations of %" PRIu64 " loops\n",
              measured, iterations, loops);
    qemu_plugin_outs (line);
}

__attribute__ ((visibility ("default"))) int qemu_plugin_install (qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv)
{
    (void) info; (void) argc; (void) argv;
    qemu_plugin_register_vcpu_tb_trans_cb (id, translated);
    qemu_plugin_register_vcpu_syscall_cb (id, syscalled);
    qemu_plugin_register_atexit_cb (id, finished, NULL);
    return 0;
}
