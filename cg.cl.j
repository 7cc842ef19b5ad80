# callgrind format
version: 1
creator: callgrind-3.19.0
pid: 5854
cmd:  /tmp/h140b_zevo_base --jit /work/wt/h140b/bench/programs/closures.zevo
part: 1


desc: I1 cache: 
desc: D1 cache: 
desc: LL cache: 

desc: Timerange: Basic block 0 - 426032748
desc: Trigger: Program termination

positions: line
events: Ir
summary: 2685912933


ob=(3) /usr/lib/x86_64-linux-gnu/libc.so.6
fl=(81) ./string/../sysdeps/x86/cacheinfo.h
fn=(302) __x86_cacheinfo
61 1
+3 3
+2 1
+1 1
-1 2
+7 3
+2 1
+1 1
-1 2
+5 2
+2 2
+1 2
+1 2
+2 2
fi=(82) ./string/../sysdeps/x86/cacheinfo.c
* 2
fe=(81)

fl=(205) ./io/../sysdeps/unix/sysv/linux/fstatat64.c
fn=(1468) fstatat
154 2
-55 4
+70 6
+1 2

fl=(98) ./wcsmbs/../sysdeps/x86_64/multiarch/ifunc-evex.h
fn=(342) wmemchr
38 10
-1 4
+2 6
+6 4
-3 4
+9 6
+3 8
fi=(227) ./wcsmbs/../sysdeps/x86_64/multiarch/wmemchr.c
-23 2
fe=(98)

fl=(215) ./io/../sysdeps/unix/sysv/linux/fstat64.c
fn=(2104) fstat
29 1
+1 2
+5 3
cfi=(205)
cfn=(1468)
calls=1 154 
* 7

fl=(115) ./string/../sysdeps/x86_64/multiarch/ifunc-evex.h
fn=(406) rawmemchr
38 5
-1 2
+2 3
+6 2
-3 2
+9 3
+3 4
fi=(228) ./string/../sysdeps/x86_64/multiarch/rawmemchr.c
-23 1
fe=(115)

fn=(396) memchr
38 10
-1 4
+2 6
+6 4
-3 4
+9 6
+3 8
fi=(229) ./string/../sysdeps/x86_64/multiarch/memchr.c
-25 2
fe=(115)

fl=(97) ./string/../sysdeps/x86_64/multiarch/ifunc-strncpy.h
fn=(386) strncpy
35 5
+1 3
+3 2
+4 3
+3 4
fi=(230) ./string/../sysdeps/x86_64/multiarch/strncpy.c
-17 1
fe=(97)

fn=(340) stpncpy
35 5
+1 3
+3 2
+4 3
+3 4
fi=(231) ./string/../sysdeps/x86_64/multiarch/stpncpy.c
-15 1
fe=(97)

fl=(168) ./malloc/./malloc/malloc.c
fn=(1592) _mid_memalign.constprop.0
3524 20
+6 8
+4 8
+21 8
+24 20
-40 12
+8 12
+10 20
cfn=(1594) _int_memalign
calls=4 4937 
* 2753
+1 20
fi=(169) ./malloc/./malloc/arena.c
162 8
fe=(168)
3542 8

fn=(868) tcache_init.part.0
3229 3
+9 8
+1 3
cfn=(870) _int_malloc
calls=1 1338 
* 346
* 1
+1 2
+8 4
+9 1
+1 2
-1 1
+1 86
+3 4

fn=(872) sysmalloc
2542 126
+20 56
+11 28
+1 28
-11 14
+37 14
+11 14
-10 42
+1 14
+9 121
+6 42
+3 42
2935 28
+1 14
+5 28
+3 28
+5 28
-2 14
+2 14
-1 14
+1 14
-3 14
+3 14
+1 14
-1 42
+1 14
+2 14
+6 154
2681 28
+9 56
+13 42
+8 70
+8 28
+39 28
+2 42
+6 54
+1 13
2940 13
2767 39
-46 56
cfi=(171) ./malloc/./malloc/morecore.c
cfn=(874) __glibc_morecore
calls=14 26 
* 573
+1 28
-1 14
+1 14
2022 14
2723 14
2022 56
2604 28
2769 4
+40 3
+22 2
+1 1
-1 1
+1 6
+2 2
+1 4
cfi=(171)
cfn=(874)
calls=1 26 
* 25
+12 3
-12 1
+12 1
2022 4
2891 4
-1 1
-1 1
+1 3
+1 1
+11 2
2759 2
2034 3

fn=(870)
1338 3790
3766 15160
1357 1895
3766 1895
1357 5622
3807 3664
+27 3664
+2 1938
+3 323
+2 646
+2 2
-6 1
+9 2
+1 5
+5 2
+1 2
+7 1
-1 2
+1 5
+5 1
+1 1
3177 1
3866 1
+5 6
3175 2
+2 1
+2 1
-2 2
+2 1
-8 1
+8 1
3865 1
+1 8
+2 2
+2 2
+27 3018
+62 17518
+1 4377
+20 1883
-1 1883
-1 1883
+1 3766
+1 7530
+4 1882
+6 7528
-6 1
+6 1702
-1 1698
+1 1698
+3 3396
+1 1698
+2 3396
-3 1646
+1 823
+2 1646
+1 7563
+2 2521
+1 10084
+2 10084
-10 2521
+12 5042
+1 5042
+2 5042
+11 8434
+31 2142
+1 2142
+4 4284
+29 4206
+8 27255
+1 711
+1 237
-1 237
+4 474
-4 5526
+1 1842
-1 1842
+4 3684
+5 777
-2 777
+2 2331
+1 1554
+7 231
-1 924
+2 693
3807 126
+27 126
+66 435
+2 435
-2 435
+2 870
+2 11
+1 22
+6 11
-4 11
+1 11
+1 11
+2 22
+7 44
-1 22
+1 22
+5 46
+1 36
+2 2
-2 24
1999 11
3940 11
1999 22
3834 189
1357 63
3839 126
+2 1431
3961 4
cfn=(940) malloc_consolidate
calls=2 4711 
* 1670
* 2
+95 41
+1 41
-1 41
+1 82
-16 41
+21 82
+1 14
1999 120
4409 17055
4085 88
+1 132
+1 44
-1 44
+57 88
+9 44
-9 88
+9 44
-9 88
+1 44
+1 44
+1 44
+1 44
+6 88
-10 4158
+9 2079
-9 4158
+9 2079
-9 4158
+1 2079
+1 2079
+1 2079
+1 2079
+6 4158
3990 7669
4168 2600
+11 2970
+2 2840
+3 1420
-3 1420
+3 2840
+1 1268
+67 1208
+1 1208
+1 1208
-1 1208
+1 1208
+1 2416
+1 3624
+5 5785
+16 7269
+2 14538
-4 17388
+8 1425
+3 2850
+2 301
+1 301
+1 301
-2 1204
-27 301
-99 6369
3175 2
+2 2
+2 2
-4 2
+2 8
+1 2
+1 2
3990 4
+29 800
+2 379
-1 758
+29 22
+1 22
+4 44
+29 40
+8 36
3928 1
+1 1
+1 2
+2 1
3177 1
+2 1
3933 1
3175 2
+2 4
-6 1
+8 1
+1 1
3899 150
4140 6764
4268 392
-3 546
4365 84
+1 168
+2 168
+3 266
+17 42
4114 2730
+3 24
+1 72
-3 1140
+6 1092
+7 50
-1 200
+2 100
+2 50
+1 150
+2 50
+1 100
-1 496
+1 992
4270 172
+1 86
4124 992
4295 2248
+3 2248
+2 1124
+3 1124
-3 2248
+3 1124
cfn=(1010) unlink_chunk.constprop.0
calls=1124 1620 
* 33901
+3 3372
+15 2234
-5 1117
+5 2234
+1 2234
+3 1117
+1 1117
+1 1117
+3 2234
+1 45
+1 2234
+2 2174
+3 8696
+2 3261
+1 1087
1999 1087
4343 1087
1999 2174
4337 240
+2 90
+1 30
1999 30
4343 30
1999 67
4343 7
1999 14
4309 7
-1 7
+1 14
3187 4
+1 4
+3 2
-1 8
+1 2
+1 4
4170 2
+18 277
+1 277
+2 8
-2 1425
+6 554
+2 13
-1 26
+4 13
+1 13
-1 26
+1 13
cfn=(1010)
calls=13 1620 
* 371
-1 264
+1 264
-1 528
+1 264
cfn=(1010)
calls=264 1620 
* 8448
+3 831
+13 2
-4 1
+4 2
+1 2
+3 1
+1 1
+1 1
+1 2
+2 2
+3 8
+2 3
+1 1
+3 1
4405 4
cfn=(882) alloc_perturb
calls=1 1999 
* 4
4235 276
4405 1104
cfn=(882)
calls=276 1999 
* 1104
* 1764
cfn=(882)
calls=441 1999 
* 1764
* 1436
-2 42
cfn=(872)
calls=14 2542 
* 2273
* 14
+1 28
-28 70
-2 70
+2 70
-1 70
+1 70
-3 70
+8 70
-5 70
+2 70
-2 280
+2 70
+4 70
4025 357
-1 357
+3 357
-1 357
+1 714
+1 1071
+1 714
+2 564
+4 2256
+2 846
+4 282
-3 282
+4 282
-7 600
+2 225
+4 75
-3 75
+4 75
4207 276
-1 276
+1 552

fn=(938) mallopt
5453 2
-4 10
+4 2
+2 10
+6 4
cfn=(940)
calls=2 4711 
* 180
+8 14
+40 8
+2 10
-60 4
+33 1
5335 1
5485 1
-9 1
5315 1
5477 1

fn=(998) _int_free
4417 26776
+10 3347
-10 10041
+10 6694
+6 16735
+1 6694
+4 16735
+8 16735
-1 6694
+1 6694
+9 1886
+9 1886
-15 1886
+6 3772
+20 7544
+14 3610
+11 1372
+2 1029
2006 1029
4523 343
+1 343
+4 686
+2 343
-2 343
+2 343
+4 686
+2 1372
+1 343
+19 1340
4698 36817
4565 2924
+6 4386
+7 1462
-4 1462
+4 2924
+3 2924
+5 4386
+3 2924
+1 2924
+1 2924
2006 4386
4597 2924
+1 360
+2 360
-1 360
+2 1440
+2 720
cfn=(1010)
calls=360 1620 
* 8652
+3 2924
+5 2912
+4 694
+9 694
-1 694
+1 2082
+1 1388
-1 762
-1 762
+1 2286
+1 1524
+12 1456
-10 1456
+11 1456
-1 1456
-8 2912
+2 2910
+3 1455
+1 1455
+2 1455
+1 1455
+30 2922
+1 840
+3 840
3177 1542
+2 1542
-4 1542
+2 4626
+1 1542
+1 1542
4478 1542
4634 1
+1 1
+2 1
+1 1
+50 4386
-39 6
+1 18
+1 12
-39 762
+1 762
-1 762
cfn=(1010)
calls=762 1620 
* 20895
+1 762
-30 4386
-2 2924
+89 8
cfn=(940)
calls=4 +41 
* 21911
* 4
+4 1400

fn=(882)
1999 2154
+2 718

fn=(940)
4711 8
+17 8
-17 32
+28 8
-28 24
+15 8
+2 8
+13 16
+1 16
-1 144
+1 144
+62 240
+1 64
-31 666
+4 410
+2 205
+1 410
+1 410
+2 410
-4 128
+1 256
+1 256
+2 256
+1 30
+4 15
+2 15
-2 30
+3 15
+9 30
-12 318
+2 318
-2 636
+3 318
+9 957
-56 666
+4 999
+1 1332
+8 333
-3 666
+3 333
-3 333
+4 333
-4 333
+5 333
-5 333
+5 666
+2 666
+1 151
+2 151
-1 151
+2 604
+2 906
cfn=(1010)
calls=151 1620 
* 3056
* 604
+3 666
+5 256
-1 128
+1 128
cfn=(1010)
calls=128 1620 
* 2569
* 256

fn=(994) free
3350 6678
-4 3339
+14 3339
-14 6678
+12 3339
+4 3339
-4 3339
+4 6678
+17 10017
fi=(169)
162 10017
fe=(168)
3385 6678
cfn=(998)
calls=3339 4417 
* 343426
+3 3339
+1 13356

fn=(1010)
1620 2802
+2 14010
+3 2802
+1 5604
+2 11208
-3 2802
+6 2802
+1 2802
+1 13113
+2 3182
+1 4773
+3 3182
+14 1583
+1 1583
+3 5604
-16 16
-16 8
+17 16

fn=(1590) memalign
3516 8
+4 4
cfn=(1592)
calls=4 +4 
* 2897

fn=(1594)
4937 28
1338 8
+19 28
4952 8
+15 12
cfn=(870)
calls=4 1338 
* 1529
* 4
+2 8
+5 4
-2 4
+2 12
+9 20
+2 16
+5 16
+3 8
+8 8
+4 4
-4 28
+2 4
+1 16
+1 4
-1 4
+1 4
cfn=(998)
calls=4 4417 
* 472
+3 36
+5 12
+2 4
+1 12
+4 4
-1 4
+4 4
-3 8
-2 4
+2 12
+3 4
-3 8
+2 16
+1 8
cfn=(998)
calls=4 4417 
* 332
+6 36

fn=(858) calloc
3619 3
+10 3
-10 12
+10 24
+8 6
+3 9
+2 6
+34 12
fi=(169)
162 6
fe=(168)
3652 3
+1 3
+21 6
-21 6
+21 3
cfn=(870)
calls=3 1338 
* 649
+2 6
+40 3
-12 3
+12 21
+11 3
+2 6
+2 6
+5 2
+2 2
-2 2
+3 4
+2 2
+2 4
+2 1
+2 2
+10 12
fi=(169)
315 1
cfn=(862) ptmalloc_init.part.0
calls=1 -2 
* 1102
* 1
fe=(168)
3676 9
+3 6
+78 1
-25 2
+25 4
-25 1
cfi=(175) ./string/../sysdeps/x86_64/multiarch/memset-vec-unaligned-erms.S
cfn=(886) __memset_avx2_unaligned_erms
calls=1 167 
* 77
* 1
3235 4
cfn=(868)
calls=1 -6 
* 461
* 1

fn=(898) malloc
3281 16695
+7 6678
1338 6678
+19 16026
3298 5340
+2 13356
+3 6678
+10 3774
+28 9435
-36 5658
3187 2904
+1 2904
+2 1452
+1 1452
-1 4356
+1 1452
+1 1452
3341 7260
-26 7548
cfn=(870)
calls=1887 1338 
* 507754
+1 9435
fi=(169)
162 3774
fe=(168)

fl=(196) ./string/../string/strstr.c
fn=(1114) __GI_strstr
77 7
+5 1
-5 3
+5 2
+2 4
cfi=(197) ./string/../sysdeps/x86_64/multiarch/strchr-avx2.S
cfn=(1118) __strchr_avx2
calls=1 -29 
* 20
* 1
* 1
+1 2
+44 1
+32 12

fl=(148) ./string/../sysdeps/x86_64/multiarch/strrchr-avx2.S
fn=(554) __strrchr_avx2
54 1
+1 1
+2 1
+1 1
+4 1
+1 1
+1 1
+3 1
+2 1
+1 1
+1 1
+1 1
+3 1
+1 1
+2 1
+1 1
+1 1
+1 1
+1 1
+9 2

fl=(173) ./misc/../sysdeps/unix/sysv/linux/brk_call.h
fn=(878) brk
24 30
fi=(174) ./misc/../sysdeps/unix/sysv/linux/brk.c
+13 30
+1 30
+6 15
+1 15
fe=(173)

fl=(146) ./csu/./csu/init-first.c
fn=(548) _init_first
46 3
+5 2
+4 5
+8 1
-2 1
+10 1
-9 1
+1 1
+9 2
-1 1
cfi=(147) ./misc/./misc/init-misc.c
cfn=(550) __init_misc
calls=1 -40 
* 46

fl=(113) ./wcsmbs/../sysdeps/x86_64/multiarch/ifunc-memcmp.h
fn=(388) wmemcmp
34 5
+1 2
+1 2
+1 3
+3 2
+4 3
+3 4
fi=(232) ./wcsmbs/../sysdeps/x86_64/multiarch/wmemcmp.c
-18 2
fe=(113)

fl=(91) ./string/../sysdeps/x86_64/multiarch/ifunc-memmove.h
fn=(400) mempcpy
57 3
-1 2
+4 3
+14 2
+3 2
+8 2
+8 2
+3 5

fn=(394) memmove
57 6
-1 4
+4 6
+14 4
+3 4
+8 4
+8 4
+3 10

fn=(324) memcpy@@GLIBC_2.14
57 6
-1 4
+4 6
+14 4
+3 4
+8 4
+8 4
+3 10

fl=(194) ./nptl/./nptl/libc-cleanup.c
fn=(1106) __libc_cleanup_pop_restore
55 4
+2 8
+2 4
+1 12
+11 4

fn=(1104) __libc_cleanup_push_defer
25 4
+2 8
+2 8
+3 8
+14 12
+2 4
+1 4

fl=(92) ./wcsmbs/../sysdeps/x86_64/multiarch/ifunc-avx2.h
fn=(326) wcschr
40 10
-2 4
fi=(93) ./wcsmbs/../sysdeps/x86_64/multiarch/wcschr.c
-7 4
fe=(92)
+10 4
+1 6
+3 4
+4 6
+3 10

fn=(336) wcscmp
40 5
-2 2
fi=(96) ./wcsmbs/../sysdeps/x86_64/multiarch/wcscmp.c
-8 2
fe=(92)
+11 2
+1 3
+3 2
+4 3
+3 5

fl=(210) ./stdlib/./stdlib/cxa_thread_atexit_impl.c
fn=(2224) __call_tls_dtors
149 3
+1 5
+8 1
-3 3
+3 1
+1 2
cob=(6) /tmp/h140b_zevo_base
cfi=(151) ???
cfn=(2226) std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::~basic_string()
calls=1 0 
* 120
-1 1
-3 3
+3 1
+1 2
cob=(6)
cfi=(151)
cfn=(2228) element_store::(anonymous namespace)::ThreadExit::~ThreadExit()
calls=1 0 
* 403
+6 4
+1 4
cob=(2) ???
cfi=(52) ???
cfn=(1210) 0x000000000494f360
calls=2 0 
* 218
-16 6
+18 4

fn=(1830) __cxa_thread_atexit_impl
101 4
+6 2
-6 6
+2 2
+4 2
-6 2
+2 4
-2 2
+6 2
cfi=(168)
cfn=(858)
calls=2 3619 
* 673
* 2
+1 4
+3 4
+7 2
-6 2
+1 2
+5 2
-5 4
+1 2
+4 2
cfi=(187) ./nptl/./nptl/pthread_mutex_lock.c
cfn=(1008) pthread_mutex_lock@@GLIBC_2.2.5
calls=2 -38 
* 78
+3 4
+16 2
+1 4
cfi=(188) ./nptl/./nptl/pthread_mutex_unlock.c
cfn=(1016) pthread_mutex_unlock@@GLIBC_2.2.5
calls=2 368 
* 70
+2 4
+3 14
-18 4
cob=(1) /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
cfi=(211) ./elf/./elf/dl-open.c
cfn=(1836) _dl_find_dso_for_object
calls=2 +89 
* 58
cob=(1)
cfi=(141) ./elf/../sysdeps/x86_64/dl-trampoline.h
cfn=(516) _dl_runtime_resolve_xsave
calls=1 -49 
* 883
* 6
+4 10

fl=(224) ./posix/./posix/register-atfork.c
fn=(2308) __unregister_atfork
82 2
+1 2
-1 2
+1 6
fi=(225) ./posix/../malloc/dynarray-skeleton.c
243 2
fe=(224)
71 4
+38 8
+1 4

fl=(106) ./string/../sysdeps/x86_64/multiarch/ifunc-memcmp.h
fn=(362) bcmp
34 10
+1 4
+1 4
+1 6
+3 4
+4 6
+3 8
fi=(233) ./string/../sysdeps/x86_64/multiarch/memcmp.c
-18 4
fe=(106)

fl=(83) ./string/../sysdeps/x86_64/multiarch/ifunc-avx2.h
fn=(370) strchrnul
40 5
-2 2
fi=(109) ./string/../sysdeps/x86_64/multiarch/strchrnul.c
-7 2
fe=(83)
+10 2
+1 3
+3 2
+4 3
+3 5

fn=(332) rindex
40 5
-2 2
fi=(95) ./string/../sysdeps/x86_64/multiarch/strrchr.c
-10 2
fe=(83)
+13 2
+1 3
+3 2
+4 3
+3 5

fn=(366) memrchr
40 5
-2 2
fi=(108) ./string/../sysdeps/x86_64/multiarch/memrchr.c
-9 2
fe=(83)
+12 2
+1 3
+3 2
+4 3
+3 5

fn=(306) strnlen
40 10
-2 4
fi=(84) ./string/../sysdeps/x86_64/multiarch/strnlen.c
-7 4
fe=(83)
+10 4
+1 6
+3 4
+4 6
+3 10

fn=(382) strlen
40 10
-2 4
fi=(112) ./string/../sysdeps/x86_64/multiarch/strlen.c
-9 4
fe=(83)
+12 4
+1 6
+3 4
+4 6
+3 10

fl=(85) ./string/../sysdeps/x86_64/multiarch/ifunc-sse4_2.h
fn=(398) strspn
36 5
fi=(234) ./string/../sysdeps/x86_64/multiarch/strspn.c
-7 1
fe=(85)

fn=(310) strpbrk
36 5
fi=(235) ./string/../sysdeps/x86_64/multiarch/strpbrk.c
-7 1
fe=(85)

fn=(350) strcspn
36 5
fi=(236) ./string/../sysdeps/x86_64/multiarch/strcspn.c
-7 1
fe=(85)

fl=(171)
fn=(874)
26 30
-1 15
+4 15
cfi=(172) ./misc/./misc/sbrk.c
cfn=(876) sbrk
calls=15 +8 
* 478
+1 30
+4 30

fl=(188)
fn=(1016)
368 44
cfn=(1018) __pthread_mutex_unlock_usercnt
calls=22 51 
* 498

fn=(1018)
51 66
+1 44
-4 22
+9 44
+5 22
+1 44
+2 22
-26 22
+1 88
+1 22
+31 22
+32 44
-30 6
+6 12
+4 9
+3 9

fl=(107) ./wcsmbs/../sysdeps/x86_64/multiarch/ifunc-wmemset.h
fn=(364) wmemset
36 10
+1 6
+3 4
+8 6
+3 8
fi=(237) ./wcsmbs/../sysdeps/x86_64/multiarch/wmemset.c
-20 2
fe=(107)

fl=(169)
fn=(862)
313 1
fi=(168)
3156 3
fe=(169)
313 5
+5 1
fi=(168)
3156 2
cfi=(170) ./stdlib/../sysdeps/unix/sysv/linux/getrandom.c
cfn=(864) getrandom
calls=1 29 
* 7
* 2
fe=(169)
343 2
+4 3
fi=(168)
1960 4
+3 1
-3 1
+3 2
-3 2
+3 126
-3 126
+3 252
-3 252
fe=(169)
352 3
fi=(168)
1971 1
+1 1
+2 1
fe=(169)
352 1
cob=(1)
cfi=(11) ./elf/./elf/dl-tunables.c
cfn=(28) __tunable_get_val
calls=1 +56 
* 20
* 1
+1 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 +55 
* 19
* 1
+1 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 +54 
* 20
* 1
+1 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 +53 
* 20
* 1
+1 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 +52 
* 19
* 1
+1 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 +51 
* 20
* 1
+1 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 +50 
* 20
* 1
+2 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 +48 
* 20
* 1
+1 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 +47 
* 20
* 1
+1 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 +46 
* 20
* 1
+3 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 +43 
* 20
* 1
+1 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 +42 
* 20
* 1
+1 2
+63 7

fl=(216) ./io/../sysdeps/posix/isatty.c
fn=(2106) isatty
24 4
+3 2
cfi=(217) ./termios/../sysdeps/unix/sysv/linux/tcgetattr.c
cfn=(2108) tcgetattr
calls=1 +7 
* 22
* 2
+1 6

fl=(189) ./stdlib/./stdlib/getenv.c
fn=(1024) getenv
34 119
+4 136
+3 17
+10 17
-10 17
+50 153
-26 17
cfi=(164) ./string/../sysdeps/x86_64/multiarch/strlen-avx2.S
cfn=(696) __strlen_avx2
calls=17 * 
* 221
* 17
+8 17
-6 17
-2 17
+7 17
+3 3298
+9 1636
cfi=(167) ./string/../sysdeps/x86_64/multiarch/strcmp-avx2.S
cfn=(1054) __strncmp_avx2
calls=1 230 
* 43
* 1
* 2

fl=(198) ./libio/./libio/fileno.c
fn=(1144) fileno
35 10
+7 2

fl=(201) ./io/../sysdeps/unix/sysv/linux/close_nocancel.c
fn=(1200) __close_nocancel
26 4
+1 1

fl=(185) ./string/../sysdeps/x86_64/multiarch/memmove-vec-unaligned-erms.S
fn=(974) __memcpy_avx_unaligned_erms
264 7681
+6 7681
+1 7681
+2 49
+1 49
+1 49
+3 30
+1 30
+1 30
+3 60
+30 7632
+1 7632
+2 4620
+1 4620
+2 1090
+4 1090
+1 641
+1 641
+1 641
+1 641
+1 581
+1 581
+2 581
+2 581
-2 60
+2 60
+6 449
+1 449
+1 449
+1 449
+1 449
+7 3012
+1 3012
+1 3012
+1 3012
+2 3012
+17 3530
+1 3530
+1 3530
+1 3530
+1 3530
+7 9
+1 9
+1 9
+1 9
+1 9
+1 9
+1 18
+5 19
+1 19
+5 19
+1 19
+2 13
+1 13
+1 13
+2 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 8
+4 6
+1 6
+4 6
+2 6
+4 6
+1 6
+11 6
+3 6
+2 6
+2 6
+4 6
+1 6
+9 6
+1 6
+2 6
+2 6
+1 6
+1 6
+3 6
+2 6
+2 6
+2 12
+6 6
+1 6
+1 6
+1 6
+1 6
+1 6
+1 6
+1 6
+1 6
+1 6
+1 6
+1 6
-11 15
+1 15
+1 15
+1 15
+1 15
+1 15
+1 15
+1 15
+1 15
+1 15
+1 15
+1 15
+2 6
+1 6
+1 6
+1 6
+2 6
+4 12

fn=(1498) __mempcpy_avx_unaligned_erms
251 15
+1 15
+1 15
+17 15
+1 15
+2 3
+1 3
+1 3
+3 3
+1 3
+1 3
+3 6
+30 12
+1 12
+2 12
+1 12
+2 9
+4 9
+1 5
+1 5
+1 5
+1 5
+1 1
+1 1
+2 1
+2 1
-2 4
+2 4
+6 4
+1 4
+1 4
+1 4
+1 4
+29 3
+1 3
+1 3
+1 3
+1 3

fl=(191) ./libio/./libio/iofopen.c
fn=(1092) __fopen_internal
57 6
+8 1
-8 2
+8 1
cob=(2)
cfi=(52)
cfn=(1094) 0x000000000494f368
calls=1 -65 
* 172
+2 3
+3 1
+2 2
-2 1
+2 5
cfi=(192) ./libio/./libio/genops.c
cfn=(1096) _IO_no_init
calls=1 563 
* 53
+1 1
+1 1
-1 1
+1 1
cfi=(193) ./libio/./libio/fileops.c
cfn=(1100) _IO_new_file_init_internal
calls=1 +37 
* 113
+1 5
cfi=(193)
cfn=(1108) _IO_file_fopen@@GLIBC_2.2.5
calls=1 213 
* 217
* 2
-38 2
+44 7

fn=(1090) fopen@@GLIBC_2.2.5
86 2
cfn=(1092)
calls=1 -29 
* 597

fl=(177) ./setjmp/../sysdeps/x86_64/bsd-_setjmp.S
fn=(924) _setjmp
30 1
+2 1
cfi=(178) ./setjmp/../sysdeps/x86_64/setjmp.S
cfn=(926) __sigsetjmp
calls=1 * 
* 26

fl=(100) ./string/../sysdeps/x86_64/multiarch/ifunc-strcasecmp.h
fn=(358) strncasecmp_l
37 4
-1 2
fi=(105) ./string/../sysdeps/x86_64/multiarch/strncase_l.c
-5 2
fe=(100)
+7 3
+3 2
+4 3
+3 4

fn=(402) strncasecmp
37 4
-1 2
fi=(116) ./string/../sysdeps/x86_64/multiarch/strncase.c
-5 2
fe=(100)
+7 3
+3 2
+4 3
+3 4

fn=(378) strcasecmp_l
37 4
-1 2
fi=(111) ./string/../sysdeps/x86_64/multiarch/strcasecmp_l.c
-5 2
fe=(100)
+7 3
+3 2
+4 3
+3 4

fn=(346) strcasecmp
37 4
-1 2
fi=(101) ./string/../sysdeps/x86_64/multiarch/strcasecmp.c
-5 2
fe=(100)
+7 3
+3 2
+4 3
+3 4

fl=(160) ./wcsmbs/./wcsmbs/btowc.c
fn=(680) btowc
32 256
+5 256
-5 1536
+5 1536
+5 512
+56 1024
-52 384
fi=(238) ./wcsmbs/./wcsmbsload.h
+23 128
+1 384
fe=(160)
-23 128
+2 128
-2 128
+2 128
+5 512
+3 256
cfi=(161) ./elf/./elf/dl-profstub.c
cfn=(682) _dl_mcount_wrapper_check
calls=128 -20 
* 640
* 512
+41 128
-41 256
+41 384
-41 128
cfi=(162) ./iconv/./iconv/gconv_simple.c
cfn=(684) __gconv_btwoc_ascii
calls=128 -6 
* 640

fl=(163) ./wctype/./wctype/wctype_l.c
fn=(692) wctype_l
26 60
+7 10
-7 30
+3 10
cfi=(164)
cfn=(696)
calls=10 +36 
* 130
* 10
+3 10
-3 10
+3 10
+1 10
+7 48
+1 96
-8 48
+2 96
cfi=(164)
cfn=(696)
calls=48 +30 
* 624
* 48
* 20
cfi=(164)
cfn=(696)
calls=10 +30 
* 130
* 10
* 58
+2 312
cfi=(165) ./string/../sysdeps/x86_64/multiarch/memcmp-avx2-movbe.S
cfn=(700) __memcmp_avx2_movbe
calls=49 +43 
* 999
* 49
* 98
+8 10
+1 10
+1 80

fl=(89) ./string/../sysdeps/x86_64/multiarch/ifunc-memset.h
fn=(318) memset
54 10
+3 6
+7 4
+9 4
+2 4
+10 4
+8 4
+3 10

fl=(175)
fn=(886)
167 6238756
+5 3119378
+1 3119378
+1 3117125
+1 3117125
+1 3117125
+2 3116983
+1 3116983
+1 6233966
+9 101
+1 101
+2 202
+53 142
+1 142
+6 130
+1 130
+12 130
+3 130
+1 130
+12 29
+1 29
+13 29
+1 29
+2 29
+3 11
+3 11
+3 11
+1 11
+1 11
+1 11
+1 11
+1 11
+1 11
-6 76
+1 76
+1 76
+1 76
+1 76
+1 76
+1 87
+3 11
+1 11
+1 11
+1 11
+3 22
-6 18
+1 18
+1 18
+1 18
+3 36
+11 12
+1 12
+1 12
+1 43596
+1 12
+1 24
+7 2253
+9 2253
+1 2253
+5 203
+1 203
+1 56
+1 56
+1 2
+1 2
+21 2050
+1 2050
+1 2050
+9 147
+1 147
+5 147
+8 54
+1 54
+5 54
+7 2
+1 2
+1 2
+5 2

fl=(158) ./locale/./locale/uselocale.c
fn=(668) uselocale
31 6
+2 4
+3 4
+1 2
+28 6
+1 6
+2 6
+4 6
+1 2

fl=(213) ./libio/./libio/iofwrite.c
fn=(2092) fwrite
31 30
+1 10
-1 10
+1 10
-1 30
+4 20
+2 170
+1 31
+1 1
fi=(202) ./libio/./libio/libioP.h
940 3
+2 2
+1 2
fe=(213)
39 9
fi=(202)
940 27
+2 18
+1 18
fe=(213)
39 40
cfi=(193)
cfn=(2094) _IO_file_xsputn@@GLIBC_2.2.5
calls=10 1204 
* 1192
+6 20
fi=(202)
883 20
+1 80
fe=(213)
45 20
+1 10
+3 90
-11 18

fl=(138) ./resource/../sysdeps/unix/sysv/linux/getrlimit64.c
fn=(504) getrlimit
38 1
+1 7
+1 1

fl=(178)
fn=(926)
32 1
+9 1
+1 2
+1 1
+4 1
+1 1
+1 1
+1 1
+1 1
+2 2
+2 1
+1 1
+3 2
+2 1
+23 1
cfi=(179) ./setjmp/./setjmp/sigjmp.c
cfn=(928) __sigjmp_save
calls=1 -56 
* 8

fl=(152) ./csu/../csu/libc-start.c
fn=(572) __libc_start_main@@GLIBC_2.34
242 11
+69 3
+1 3
cfi=(153) ./stdlib/./stdlib/cxa_atexit.c
cfn=(574) __cxa_atexit
calls=1 70 
* 70
+25 6
+6 2
-3 2
+10 2
cob=(1)
cfi=(50) ./elf/./elf/dl-audit.c
cfn=(920) _dl_audit_preinit
calls=1 119 
* 4
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
* 852
* 5
+2 2
+8 4
cfi=(176) ./csu/../sysdeps/nptl/libc_start_call_main.h
cfn=(922) (below main)
calls=1 29 
* 2685691927
128 2
+6 3
+1 6
cob=(2)
cfi=(52)
cfn=(580) 0x00000000008faa20
calls=1 0 
* 6
+3 1
+1 2
+3 2
+1 2
-1 1
+2 49
+1 168
cob=(6)
cfi=(151)
cfn=(914) _GLOBAL__sub_I_memory_resource.cc
calls=1 0 
* 241
cob=(6)
cfi=(151)
cfn=(912) _GLOBAL__sub_I_wlocale_inst.cc
calls=1 0 
* 50
cob=(6)
cfi=(151)
cfn=(910) _GLOBAL__sub_I_system_error.cc
calls=1 0 
* 162
cob=(6)
cfi=(151)
cfn=(908) _GLOBAL__sub_I_locale_inst.cc
calls=1 0 
* 50
cob=(6)
cfi=(151)
cfn=(906) _GLOBAL__sub_I_cxx11_ios_failure.cc
calls=1 0 
* 80
cob=(6)
cfi=(151)
cfn=(904) _GLOBAL__sub_I_cxx11_wlocale_inst.cc
calls=1 0 
* 34
cob=(6)
cfi=(151)
cfn=(902) _GLOBAL__sub_I_cxx11_locale_inst.cc
calls=1 0 
* 34
cob=(6)
cfi=(151)
cfn=(892) _GLOBAL__sub_I_eh_alloc.cc
calls=1 0 
* 925
cob=(6)
cfi=(151)
cfn=(890) _GLOBAL__sub_I_stdout_filter.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(888) _GLOBAL__sub_I_stderr_relay.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(852) _GLOBAL__sub_I_console.cpp
calls=1 0 
* 2579
cob=(6)
cfi=(151)
cfn=(850) _GLOBAL__sub_I_scalar_ctor.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(848) _GLOBAL__sub_I_scalar_plan.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(846) _GLOBAL__sub_I_interpreter.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(844) _GLOBAL__sub_I_classes.cpp
calls=1 0 
* 166
cob=(6)
cfi=(151)
cfn=(842) _GLOBAL__sub_I_vm.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(840) _GLOBAL__sub_I_profiler.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(838) _GLOBAL__sub_I_local_server_builtins.cpp
calls=1 0 
* 79
cob=(6)
cfi=(151)
cfn=(836) _GLOBAL__sub_I_plugin_host.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(834) _GLOBAL__sub_I_console_grid.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(832) _GLOBAL__sub_I_print_builtins.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(830) _GLOBAL__sub_I_tool_approval.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(828) _GLOBAL__sub_I_log_emit.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(826) _GLOBAL__sub_I_console_counter_builtins.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(824) _GLOBAL__sub_I_console_color_builtins.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(822) _GLOBAL__sub_I_console_table_builtins.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(820) _GLOBAL__sub_I_console_output_builtins.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(818) _GLOBAL__sub_I_lsp_run.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(816) _GLOBAL__sub_I_typecheck_stmt.cpp
calls=1 0 
* 79
cob=(6)
cfi=(151)
cfn=(814) _GLOBAL__sub_I_typecheck_types.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(812) _GLOBAL__sub_I_test_mode.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(810) _GLOBAL__sub_I_debug_protocol.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(808) _GLOBAL__sub_I_script_mode.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(806) _GLOBAL__sub_I_repl.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(804) _GLOBAL__sub_I_options.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(802) _GLOBAL__sub_I_messages.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(800) _GLOBAL__sub_I_lint_file.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(798) _GLOBAL__sub_I_lint_mode.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(796) _GLOBAL__sub_I_format_mode.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(794) _GLOBAL__sub_I_check_mode.cpp
calls=1 0 
* 109
cob=(6)
cfi=(151)
cfn=(598) _GLOBAL__sub_I_main
calls=1 0 
* 50455
cob=(6)
cfi=(151)
cfn=(592) 0x000000000041a780
calls=1 0 
* 11
* 4
cob=(6)
cfi=(151)
cfn=(584) __cpu_indicator_init
calls=1 0 
* 636
-1 130

fl=(154) ./nptl/./nptl/pthread_once.c
fn=(624) __pthread_once_slow
68 9
+8 1
+4 2
+52 9
-44 2
+4 2
+9 2
+13 13
cfi=(155) ./nptl/./nptl/cleanup_compat.c
cfn=(626) _pthread_cleanup_push@@GLIBC_2.34
calls=1 -86 
* 6
+2 1
cob=(6)
cfi=(151)
cfn=(628) std::locale::facet::_S_initialize_once()
calls=1 0 
* 812
+2 3
cfi=(155)
cfn=(638) _pthread_cleanup_pop@@GLIBC_2.34
calls=1 -75 
* 5
fi=(157) ./nptl/../sysdeps/nptl/futex-internal.h
+91 3
fe=(154)
-85 1
fi=(157)
+85 5
fe=(154)

fn=(622) pthread_once@@GLIBC_2.34
139 14
+1 28
+4 26
-1 1
cfn=(624)
calls=1 -75 
* 876

fl=(165)
fn=(700)
80 3284
+1 3284
+3 1
+1 1
+1 1
+4 1
+1 1
+2 1
+1 1
+3 1
+1 1
+1 1
+3 1
+1 1
+3 1
+1 1
+3 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+3 1
+1 1
+6 1
+1 1
+1 1
+1 1
+4 1
+1 1
+2 1
+1 1
+1 1
+1 1
+3 1
+1 1
+1 1
+1 1
+1 1
+1 1
+2 2
+4 1449
+10 1449
+1 1449
+1 1449
+3 2898
401 3283
+1 3283
+5 2847
+1 2847
+1 2847
+1 2847
+1 2847
+3 2106
+1 2106
+1 2106
+1 2106
+3 2106
+1 2106
+1 961
+1 1922
+6 741
+1 741
+2 153
+1 153
+2 150
+1 150
+2 62
+1 62
+1 62
+1 62
+1 62
+1 62
+1 62
+1 62
+1 62
+2 62
+2 24
+4 436
+1 436
+1 436
+1 436
+2 436
+4 39
+1 39
+2 39
+10 3
+1 3
+1 3
+1 3
+1 2
+1 2
+1 2
+2 2
+2 2
+26 588
+1 588
+1 588
+1 588
+1 588
+4 284
+1 284
+1 284
+1 284
+1 284
+1 284
+2 284
+2 284
+24 88
+1 88
+1 88
+1 88
+1 88
+1 88
+1 88
+1 88
+1 88
+1 88
+2 88
+2 88

fl=(212) ./misc/../sysdeps/unix/syscall-template.S
fn=(1996) mprotect
117 12
+5 3

fn=(2148) munmap
117 16
+5 4

fl=(167)
fn=(760) __strcmp_avx2
249 16
+25 16
+1 16
+1 16
+2 16
+1 16
+4 16
+4 16
+2 16
+2 16
+3 16
+9 16
+1 32
+4 16
+10 16
+1 16
+3 16
+4 32

fn=(1054)
230 1
+5 1
+14 1
+25 1
+1 1
+1 1
+2 1
+1 1
957 1
+1 1
+1 1
+1 1
+2 1
+3 1
+1 1
+27 1
+1 1
+1 1
+1 1
+1 1
+1 1
+2 1
+47 1
+1 1
+3 1
+1 1
+1 1
+3 2
+7 1
+1 1
+1 1
+1 1
+10 1
+1 1
+3 1
+1 1
+1 1
+1 1
+6 1
+2 1
+3 1
+1 1

fl=(206) ./stdlib/./stdlib/canonicalize.c
fn=(1494) realpath@@GLIBC_2.3
427 8
fi=(207) ./stdlib/../include/scratch_buffer.h
77 3
fe=(206)
427 3
fi=(207)
77 1
+1 1
-1 1
+1 1
-1 1
+1 1
fe=(206)
196 2
+10 4
+16 1
-8 1
fi=(207)
101 1
fe=(206)
222 3
+20 2
-28 6
+42 30
+1 6
-1 12
+4 12
-4 12
+4 257
+7 18
+2 12
+2 14
-18 22
+31 12
+1 10
+2 5
+1 5
-1 10
+1 10
-1 1
+1 1
-1 2
+1 2
fi=(207)
85 3
fe=(206)
437 12
297 30
cfi=(185)
cfn=(1498)
calls=6 -46 
* 95
* 6
fi=(207)
101 12
fe=(206)
297 6
fi=(207)
101 24
fe=(206)
298 6
fi=(207)
101 18
fe=(206)
306 6
-2 6
+2 30
cfi=(186) ./io/../sysdeps/unix/syscall-template.S
cfn=(984) readlink
calls=6 117 
* 54
+1 12
fi=(207)
85 6
fe=(206)
379 3
-67 60
119 6
260 6
119 11
+4 5
+1 5
-1 5
+1 10
+2 25
373 30
253 12
379 2
+8 2
+1 2
+22 2
cfi=(208) ./string/./string/strdup.c
cfn=(1502) strdup
calls=1 40 
* 93
* 2

fl=(223) ./stdlib/./stdlib/cxa_finalize.c
fn=(2306) __cxa_finalize
30 2
+3 4
-3 14
+3 8
+3 6
+4 14
-4 6
+58 6
+4 14
-4 6
+11 4
+1 4
cfi=(224)
cfn=(2308)
calls=2 -24 
* 30
+1 8
+1 16

fl=(172)
fn=(876)
37 15
+3 15
+3 15
-6 45
+3 15
+3 15
+35 5
-20 30
+1 2
cfi=(173)
cfn=(878)
calls=1 -35 
* 8
* 2
+4 1
-1 30
+4 56
+8 14
cfi=(173)
cfn=(878)
calls=14 -50 
* 112
* 28
+4 70

fl=(192)
fn=(1098) _IO_old_init
534 1
-2 1
+2 1
+5 1
-7 1
+2 1
+10 1
-10 1
+16 1
-11 1
-5 1
+16 1
-16 1
+21 1
-16 5
+16 2
+1 2
+2 1

fn=(1190) _IO_un_link
54 4
+28 2
cfn=(1192) __GI__IO_un_link.part.0
calls=1 -30 
* 106

fn=(1192)
52 2
+7 1
-7 7
+6 6
cfi=(194)
cfn=(1104)
calls=1 -33 
* 12
+1 9
+2 1
-1 1
-1 2
+2 10
+13 1
-13 1
+2 1
+13 1
-15 2
+15 1
-13 2
+3 1
-1 2
+1 1
+8 2
+2 11
+2 2
-1 1
+1 7
+1 2
cfi=(194)
cfn=(1106)
calls=1 -24 
* 8
+3 9

fn=(2348) _IO_default_setbuf
452 1
fi=(202)
940 1
fe=(192)
452 4
fi=(202)
940 1
fe=(192)
452 1
fi=(202)
940 1
fe=(192)
452 2
+1 1
fi=(202)
942 2
+1 2
fe=(192)
453 2
cfi=(193)
cfn=(2208) _IO_file_sync@@GLIBC_2.2.5
calls=1 792 
* 17
* 2
+4 1
330 1
462 1
-7 2
332 1
466 1
337 1
-4 1
+4 1
467 1
-1 3
+2 6
-11 1
+1 2
-1 1
330 4

fn=(1096)
563 9
+1 1
cfn=(1098)
calls=1 -30 
* 24
+1 1
+1 2
+2 1
+4 1
+7 1
+2 1
-9 5
+15 1
+1 6

fn=(2340) _IO_cleanup
869 1
+3 1
-3 9
-83 1
+86 1
cfn=(2342) _IO_flush_all_lockp
calls=1 686 
* 121
-86 2
+86 1
-86 3
cfi=(194)
cfn=(1104)
calls=1 25 
* 12
+1 9
+3 1
-3 2
+3 2
fi=(202)
940 4
fe=(192)
805 6
+2 6
+37 3
-54 9
+10 6
+2 9
+10 1
+1 13
+8 5
+9 1
fi=(202)
942 2
+1 2
fe=(192)
830 4
cfi=(193)
cfn=(2346) _IO_file_setbuf@@GLIBC_2.2.5
calls=1 381 
* 78
+2 3
+4 5
+1 8
+11 9
+1 2
cfi=(194)
cfn=(1106)
calls=1 55 
* 8
+35 12
-59 1
-2 1
+3 1
-3 1
+2 3

fn=(1102) _IO_link_in
87 12
+1 2
-1 6
+1 6
+18 20
-16 1
+2 3
-2 1
+2 1
+1 1
-1 3
cfi=(194)
cfn=(1104)
calls=1 -67 
* 12
+1 9
+2 1
-1 1
-1 2
+2 10
+5 1
-3 1
-2 2
+3 1
-1 1
+3 12
+1 1
+1 7
+1 2
cfi=(194)
cfn=(1106)
calls=1 -48 
* 8
+3 1

fn=(1202) _IO_setb
329 18
+1 8
+5 4
-3 2
+3 4
-2 2
+2 4
+3 12

fn=(2112) _IO_default_xsputn
371 9
+3 2
fi=(202)
940 7
fe=(192)
389 2
+8 1
+2 2
-20 4
+2 3
+3 2
-9 1
+29 8
fi=(202)
946 2
fe=(192)
394 2
-1 3
+1 32
-1 48
+1 4

fn=(1208) _IO_default_finish
601 2
+2 3
+6 3
+3 3
54 2
624 2

fn=(2098) _IO_doallocbuf
344 2
-1 3
+3 4
+1 1
fi=(202)
940 3
+2 2
+1 2
fe=(192)
347 2
cfi=(214) ./libio/./libio/filedoalloc.c
cfn=(2100) _IO_file_doallocate
calls=1 78 
* 377
* 2
+3 4

fn=(2342)
686 2
+6 1
-6 9
+5 6
cfi=(194)
cfn=(1104)
calls=1 25 
* 12
+1 9
+3 1
-3 2
+3 2
+2 1
-10 1
+11 3
+3 3
+8 6
+2 3
-16 9
+6 2
-4 2
+4 16
+14 9
+1 2
cfi=(194)
cfn=(1106)
calls=1 55 
* 8
+4 12

fn=(1196) _IO_unsave_markers
966 1
+2 1
-2 1
+2 1
+5 2
+2 2

fl=(195) ./io/../sysdeps/unix/sysv/linux/open64.c
fn=(1112) open
30 1
+3 1
-3 8
+3 6
+8 9
+2 7

fl=(143) ./nptl/../sysdeps/unix/sysv/linux/x86/elision-conf.c
fn=(522) __lll_elision_init
96 1
+5 1
-5 1
+5 1
-5 3
+5 3
cob=(1)
cfi=(11)
cfn=(28)
calls=1 408 
* 19
* 1
+2 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 408 
* 19
* 1
+2 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 408 
* 19
* 1
+2 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 408 
* 19
* 1
+2 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 408 
* 19
* 1
+4 3
+1 1
+1 6

fl=(103) ./string/../sysdeps/x86_64/multiarch/ifunc-strcpy.h
fn=(354) strcat
38 2
+1 1
-1 2
+1 2
+3 2
+4 3
+3 3
fi=(104) ./string/../sysdeps/x86_64/multiarch/strcat.c
-20 1
fe=(103)

fn=(374) strcpy
38 2
+1 1
-1 2
+1 2
+3 2
+4 3
+3 3
fi=(110) ./string/../sysdeps/x86_64/multiarch/strcpy.c
-20 1
fe=(103)

fn=(390) stpcpy
38 2
+1 1
-1 2
+1 2
+3 2
+4 3
+3 3
fi=(114) ./string/../sysdeps/x86_64/multiarch/stpcpy.c
-16 1
fe=(103)

fl=(197)
fn=(1118)
55 1
+1 1
+1 1
+1 1
+1 1
+3 1
+1 1
+4 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+3 1
+8 1
+8 1
+1 2

fl=(218) ./libio/./libio/iofflush.c
fn=(2206) fflush
33 22
-1 44
+7 143
+1 11
fi=(202)
940 33
+2 22
+1 22
fe=(218)
40 22
cfi=(193)
cfn=(2208)
calls=11 792 
* 306
fi=(202)
883 22
+1 110
fe=(218)
40 22
+4 44

fl=(208)
fn=(1502)
40 4
+1 1
cfi=(164)
cfn=(696)
calls=1 +24 
* 21
* 1
* 1
+1 2
cob=(2)
cfi=(52)
cfn=(1094)
calls=1 -42 
* 42
+2 2
+4 1
-1 3
+1 2
-1 1
cfi=(185)
cfn=(974)
calls=1 264 
* 11
* 1

fl=(209) ./misc/../sysdeps/unix/sysv/linux/mmap64.c
fn=(1624) mmap
47 4
+3 8
+8 16
+2 4

fl=(184) ./signal/../sysdeps/unix/sysv/linux/libc_sigaction.c
fn=(958) __libc_sigaction
43 5
+5 2
+2 1
+1 1
+7 1
-7 4
-1 1
+1 3
+2 1
-2 2
+7 1
-7 1
+2 1
-2 1
+2 3
+5 3
-7 4
+7 6
+5 4
+2 1
+1 4
-1 1
+2 1
-1 6
+1 1
+1 1
-2 2
+2 1
-2 4
+5 6

fl=(200) ./libio/./libio/iofclose.c
fn=(1188) fclose@@GLIBC_2.2.5
34 3
+14 1
-14 1
+14 2
+3 12
+1 2
fi=(202)
883 2
+1 7
fe=(200)
57 1
fi=(202)
940 3
+2 2
+1 2
fe=(200)
57 3
cfi=(193)
cfn=(1206) _IO_file_finish@@GLIBC_2.2.5
calls=1 168 
* 27
+1 3
+13 2
fi=(202)
855 4
+1 4
+6 2
cob=(2)
cfi=(52)
cfn=(1210)
calls=1 0 
* 89
fe=(200)
76 5
-23 2
cfi=(193)
cfn=(1194) _IO_file_close_it@@GLIBC_2.2.5
calls=1 +75 
* 97
fi=(202)
883 1
fe=(200)
53 1
fi=(202)
883 2
fe=(200)
49 1
cfi=(192)
cfn=(1190)
calls=1 +5 
* 109
+2 4

fl=(226) ./posix/../sysdeps/unix/sysv/linux/_exit.c
fn=(2350) _Exit
27 1
+3 1
+1 2

fl=(140) ./nptl/./nptl/pthread_mutex_conf.c
fn=(508) __pthread_tunables_init
50 1
+1 2
-1 4
+1 3
cob=(1)
cfi=(11)
cfn=(28)
calls=1 408 
* 19
cob=(1)
cfi=(141)
cfn=(516)
calls=1 +25 
* 847
* 5
+2 4
cob=(1)
cfi=(11)
cfn=(28)
calls=1 408 
* 20
* 1
+2 6

fl=(193)
fn=(1100)
111 1
-5 2
+4 1
+3 1
cfi=(192)
cfn=(1102)
calls=1 -26 
* 105
+1 1
+1 2

fn=(2096) _IO_file_overflow@@GLIBC_2.2.5
731 3
+1 1
-1 1
+1 2
+7 4
+35 2
-32 2
+12 2
+9 3
+5 3
+2 2
-5 1
+5 1
+1 1
-5 1
+1 1
+4 4
+5 1
-1 1
+12 3
-11 1
-1 1
cfn=(2110) _IO_do_write@@GLIBC_2.2.5
calls=1 425 
* 4
-31 2
cfi=(192)
cfn=(2098)
calls=1 344 
* 402
+1 1
+9 1
-9 5

fn=(2102) _IO_file_stat
1147 2
cfi=(215)
cfn=(2104)
calls=1 29 
* 13

fn=(2214) _IO_file_write@@GLIBC_2.2.5
1173 6
+2 4
-1 2
+6 1
cfi=(219) ./io/../sysdeps/unix/sysv/linux/write.c
cfn=(2216) write
calls=1 26 
* 7
+1 2
+5 1
+1 1
-12 2
+4 3
+1 2
+10 3
+3 6
-4 3

fn=(2346)
381 2
+1 1
cfi=(192)
cfn=(2348)
calls=1 +70 
* 65
* 2
+3 1
+4 2
-2 3
+3 2

fn=(2210) new_do_write
431 1
fi=(202)
940 1
+2 1
fe=(193)
431 1
fi=(202)
940 1
fe=(193)
431 2
fi=(202)
940 1
fe=(193)
431 6
+12 1
-10 2
fi=(202)
942 2
+1 2
fe=(193)
448 4
cfn=(2214)
calls=1 1173 
* 43
+1 1
-1 1
+1 4
+2 1
+4 2
-3 2
-1 2
+4 3
-2 1
+4 9
-17 4
+14 3

fn=(2208)
792 48
+5 48
+1 3
+1 12
+1 24
+11 24
+4 48
-17 2
cfn=(2110)
calls=1 425 
* 112
* 2

fn=(1108)
213 11
+9 2
+2 6
356 12
224 1
+13 1
+10 22
+33 5
cfn=(1110) _IO_file_open
calls=1 -98 
* 87
* 1
+3 2
+3 3
cfi=(196)
cfn=(1114)
calls=1 77 
* 54
* 1
+1 2
-40 1
-2 2
-18 1
+1 1
-14 2

fn=(2110)
425 5
+1 1
-3 2
+2 1
cfn=(2210)
calls=1 +6 
* 101
* 1
+1 1
-1 3
+1 1

fn=(1110)
182 1
+3 1
-3 7
+2 2
+4 1
cfi=(195)
cfn=(1112)
calls=1 30 
* 32
* 1
+1 2
+3 2
+3 1
-4 1
+1 4
+3 2
+10 2
cfi=(192)
cfn=(1102)
calls=1 87 
* 23
+1 1
+1 4

fn=(1198) _IO_file_close
1167 2
cfi=(201)
cfn=(1200)
calls=1 26 
* 5

fn=(1206)
168 4
+1 2
+7 1
-1 2
+1 2
-1 1
cfi=(192)
cfn=(1208)
calls=1 601 
* 15

fn=(1194)
128 3
+2 3
+4 2
+3 1
-3 1
-1 2
+6 1
+3 1
-3 1
cfi=(192)
cfn=(1196)
calls=1 966 
* 8
+3 3
fi=(202)
940 3
+2 2
+1 2
fe=(193)
142 2
cfn=(1198)
calls=1 1167 
* 7
* 1
+3 3
+8 5
cfi=(192)
cfn=(1202)
calls=1 329 
* 27
+1 1
+3 1
-3 3
+3 1
cfi=(192)
cfn=(1190)
calls=1 54 
* 3
+5 1
-4 1
+1 1
+3 1
-2 1
+3 5

fn=(2094)
1204 10
-1 20
-6 100
+13 10
+2 10
-2 30
+17 30
+1 18
+5 9
+2 9
+2 27
-2 9
cfi=(185)
cfn=(1498)
calls=9 251 
* 137
* 9
+1 9
+1 9
-2 9
+4 18
+27 18
+1 80
-68 1
+44 1
fi=(202)
940 3
+2 2
+1 2
fe=(193)
1243 3
cfn=(2096)
calls=1 731 
* 456
* 2
+6 2
+1 4
+2 1
-2 1
+2 2
+11 2
+1 4
cfi=(192)
cfn=(2112)
calls=1 371 
* 132
+2 3

fl=(86) ./string/../sysdeps/x86_64/multiarch/strcmp.c
fn=(312) strcmp
48 4
+1 2
-1 4
-1 4
+2 4
+3 4
+4 6
+3 6
+20 2

fl=(87) ./wcsmbs/../sysdeps/x86_64/multiarch/ifunc-wcslen.h
fn=(320) wcslen
41 4
-1 2
+2 3
+3 2
+4 3
+3 3
fi=(90) ./wcsmbs/../sysdeps/x86_64/multiarch/wcslen.c
-23 1
fe=(87)

fn=(314) wcsnlen
41 4
-1 2
+2 3
+3 2
+4 3
+3 3
fi=(88) ./wcsmbs/../sysdeps/x86_64/multiarch/wcsnlen.c
-22 1
fe=(87)

fl=(190) ./string/../sysdeps/x86_64/multiarch/memchr-avx2.S
fn=(1064) __memchr_avx2
68 33
+2 33
+3 33
+1 33
+2 33
+1 33
+1 33
+1 33
+3 33
+1 33
+3 33
+1 33
+2 15
+1 15
+1 12
+1 12
+2 24
+7 18
+5 18
+7 18
+1 18
+1 12
+1 12
+12 6
+1 6
+4 3
+1 3
+1 3
+1 6
+25 3
+1 3
+1 3
+2 3
+10 3
+1 3
+3 3
+1 3
+2 3
+1 3
+2 3
+1 3
+1 3
+1 3

fl=(162)
fn=(684)
51 512
+3 128

fl=(203) ./time/../sysdeps/unix/sysv/linux/clock_gettime.c
fn=(1222) clock_gettime@@GLIBC_2.17
38 16
+2 16
+28 16
+1 16
-25 8
+42 8

fl=(99) ./string/../sysdeps/x86_64/multiarch/strncmp.c
fn=(344) strncmp
44 4
-1 2
+24 2
-22 3
+3 2
+4 3
+3 4

fl=(217)
fn=(2108)
34 2
+4 1
-4 3
+4 5
+39 6
-39 5

fl=(94) ./string/../sysdeps/x86_64/multiarch/strchr.c
fn=(330) index
43 2
+1 1
-1 2
-1 2
+2 2
+3 2
+4 3
+3 3
+11 1

fl=(219)
fn=(2216)
26 6
+1 1

fl=(183) ./signal/./signal/sigaction.c
fn=(954) sigaction
27 3
fi=(181) ./signal/../sysdeps/unix/sysv/linux/internal-signals.h
+26 1
fe=(183)
-26 2
+6 1
cfi=(184)
cfn=(958)
calls=1 +10 
* 73

fl=(136) ./elf/./elf/libc_early_init.c
fn=(500) __libc_early_init
33 6
+2 1
cfi=(137) ./ctype/./ctype/ctype-info.c
cfn=(502) __ctype_init
calls=1 -4 
* 16
+3 1
fi=(139) ./elf/../sysdeps/nptl/pthread_early_init.h
-5 2
fe=(136)
+8 1
-3 1
+3 1
fi=(139)
-8 1
cfi=(138)
cfn=(504)
calls=1 +5 
* 9
* 3
+1 1
+4 5
+7 1
fi=(239) ./elf/../nptl/nptl-stack.h
+13 3
fi=(139)
-13 1
fi=(239)
+13 2
fi=(139)
-4 1
fi=(239)
+4 3
fi=(139)
-6 1
-6 1
+6 6
+1 1
+4 1
cfi=(140)
cfn=(508)
calls=1 -7 
* 912
fe=(136)
-10 3
+2 2
-2 1
cfi=(143)
cfn=(522)
calls=1 +49 
* 136

fl=(102) ./wcsmbs/../sysdeps/x86_64/multiarch/wcscpy.c
fn=(352) wcscpy
38 5
+6 1

fl=(161)
fn=(682)
37 128
-1 128
+1 256
+2 128

fl=(164)
fn=(696)
65 177
+1 177
+1 177
+3 177
+2 177
+1 177
+3 177
+1 177
+8 177
+1 177
+1 174
+5 348
+26 3
+13 3
+1 3
+1 3
+6 6
+82 3
+15 3
+6 3
+1 3
+1 3

fl=(180) ./signal/../sysdeps/posix/signal.c
fn=(948) signal
30 1
+4 1
-4 3
+4 4
fi=(181)
+19 1
fe=(180)
-18 2
fi=(182) ./signal/../sysdeps/unix/sysv/linux/sigsetops.h
+67 1
fe=(180)
-61 1
+4 2
fi=(182)
+57 1
+2 1
-8 1
fe=(180)
-52 4
+1 1
cfi=(183)
cfn=(954)
calls=1 -18 
* 80
* 1
+3 1
-3 2
+4 5

fl=(159) ./wcsmbs/./wcsmbs/wctob.c
fn=(674) wctob
30 896
+9 384
+6 128
-1 256
+37 1024

fl=(220) ./stdlib/./stdlib/exit.c
fn=(2222) __run_exit_handlers
40 10
+5 2
+3 5
+11 1
+2 2
+40 2
-32 177
+2 57
+1 57
-1 57
+3 399
+47 171
-56 1
+69 4
+2 2
+1 6
cfi=(192)
cfn=(2340)
calls=1 869 
* 369
* 3
+2 2
cfi=(226)
cfn=(2350)
calls=1 27 
* 4
-30 57
+1 57
-2 57
+4 57
+3 57
-3 114
+3 171
+1 171
cob=(1)
cfi=(221) ./elf/./elf/dl-fini.c
cfn=(2280) _dl_fini
calls=1 -90 
* 1061
cob=(6)
cfi=(151)
cfn=(2268) TypeAnnot::~TypeAnnot()
calls=1 0 
* 5
cob=(6)
cfi=(151)
cfn=(2266) std::vector<ZevoStd::(anonymous namespace)::StartedRunner, std::allocator<ZevoStd::(anonymous namespace)::StartedRunner> >::~vector()
calls=1 0 
* 18
cob=(6)
cfi=(151)
cfn=(2264) std::ios_base::Init::~Init()
calls=30 0 
* 1534
cob=(6)
cfi=(151)
cfn=(2262) (anonymous namespace)::constant_init::~constant_init()
calls=1 0 
* 2
cob=(6)
cfi=(151)
cfn=(2260) (anonymous namespace)::constant_init<(anonymous namespace)::generic_error_category>::~constant_init()
calls=1 0 
* 2
cob=(6)
cfi=(151)
cfn=(2258) (anonymous namespace)::constant_init<(anonymous namespace)::system_error_category>::~constant_init()
calls=1 0 
* 2
cob=(6)
cfi=(151)
cfn=(2256) std::pmr::(anonymous namespace)::constant_init<std::pmr::(anonymous namespace)::newdel_res_t>::~constant_init()
calls=1 0 
* 2
cob=(6)
cfi=(151)
cfn=(2254) std::pmr::(anonymous namespace)::constant_init<std::pmr::(anonymous namespace)::null_res_t>::~constant_init()
calls=1 0 
* 2
cob=(6)
cfi=(151)
cfn=(2252) std::pmr::(anonymous namespace)::constant_init<std::atomic<std::pmr::memory_resource*> >::~constant_init()
calls=1 0 
* 2
cob=(6)
cfi=(151)
cfn=(2250) ZevoStd::(anonymous namespace)::ExecutableSetting::~ExecutableSetting()
calls=1 0 
* 122
cob=(6)
cfi=(151)
cfn=(2248) std::optional<ZevoStd::(anonymous namespace)::PolicySnapshot>::~optional()
calls=1 0 
* 34
cob=(6)
cfi=(151)
cfn=(2246) Token::~Token()
calls=1 0 
* 5
cob=(6)
cfi=(151)
cfn=(2244) GCPool<GCString>::~GCPool()
calls=1 0 
* 4
cob=(6)
cfi=(151)
cfn=(2192) std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > >::~vector()
calls=1 0 
* 14
cob=(6)
cfi=(151)
cfn=(2226)
calls=5 0 
* 142
cob=(6)
cfi=(151)
cfn=(2242) GCPool<GCClosure>::~GCPool()
calls=1 0 
* 4
cob=(6)
cfi=(151)
cfn=(2240) GCPool<GCArray>::~GCPool()
calls=1 0 
* 4
cob=(6)
cfi=(151)
cfn=(2238) GCPool<GCUpvalue>::~GCPool()
calls=1 0 
* 4
cob=(6)
cfi=(151)
cfn=(2236) (anonymous namespace)::CollectorScratch::~CollectorScratch()
calls=1 0 
* 10
cob=(6)
cfi=(151)
cfn=(2234) GCPool<GCDict>::~GCPool()
calls=1 0 
* 4
cob=(6)
cfi=(151)
cfn=(2232) GCPool<GCInstance>::~GCPool()
calls=1 0 
* 4
cob=(6)
cfi=(151)
cfn=(2230) std::vector<GCObject*, std::allocator<GCObject*> >::~vector()
calls=2 0 
* 125
+1 228
+10 4
+1 4
+3 2
cob=(2)
cfi=(52)
cfn=(1210)
calls=1 0 
* 132
-72 1
+2 2
-15 1
cfi=(210)
cfn=(2224)
calls=1 149 
* 781
* 1

fn=(2220) exit
145 1
+1 4
cfn=(2222)
calls=1 40 
* 6334

fl=(153)
fn=(574)
70 114
cfn=(576) __internal_atexit
calls=57 -34 
* 6570

fn=(578) __new_exitfn
88 114
-6 228
+11 57
-10 57
+10 228
+2 114
+1 280
-1 114
-2 1
+10 1
-10 3
+13 112
+25 55
+1 110
-1 110
+7 55
+5 55
-4 55
+4 220
-5 2
+5 2
-4 2
+4 8
-33 2
+4 3
cfi=(168)
cfn=(858)
calls=1 3619 
* 1828
cob=(1)
cfi=(141)
cfn=(516)
calls=1 -38 
* 629
* 5
* 1
+1 2
+2 1
+1 1
+7 1
-1 1
+12 1
-11 1
-1 1
+12 1

fn=(576)
36 285
+5 114
+2 456
+1 114
cfn=(578)
calls=57 +44 
* 4461
+2 114
+10 57
-3 57
+4 57
+1 57
-5 114
+2 57
+4 228
+1 57
+1 342

fl=(176)
fn=(922)
29 2
+15 1
-15 5
+15 1
cfi=(177)
cfn=(924)
calls=1 -14 
* 28
+2 2
+5 2
+1 2
+3 2
+3 6
cob=(6)
cfi=(151)
cfn=(930) main
calls=1 -58 
* 2685685535
+16 2
cfi=(220)
cfn=(2220)
calls=1 +71 
* 6339

fl=(147)
fn=(550)
31 2
-1 4
+1 3
+2 3
cfi=(148)
cfn=(554)
calls=1 +21 
* 21
* 1
+4 5
+1 3
+2 4

fl=(214)
fn=(2100)
78 8
+6 4
fi=(202)
940 3
+2 2
+1 2
fe=(214)
84 3
cfi=(193)
cfn=(2102)
calls=1 1147 
* 15
* 2
+2 4
+11 4
+4 2
cob=(2)
cfi=(52)
cfn=(1094)
calls=1 0 
* 231
* 1
+1 2
+2 4
cfi=(192)
cfn=(1202)
calls=1 329 
* 27
+1 1
+1 8
-15 1
fi=(240) ./libio/../include/sys/sysmacros.h
-44 6
fe=(214)
+44 1
-2 2
-21 1
+1 1
-1 1
+1 1
cfi=(216)
cfn=(2106)
calls=1 -45 
* 36
+1 1
+21 3

fl=(204) ./io/../sysdeps/unix/sysv/linux/stat64.c
fn=(1466) stat
28 1
+1 4
cfi=(205)
cfn=(1468)
calls=1 154 
* 7

fl=(170)
fn=(864)
29 6
+1 1

fl=(155)
fn=(626)
28 1
+1 1
+1 2
+2 1
+1 1

fn=(638)
43 2
+4 2
+2 1

fl=(137)
fn=(502)
31 7
+2 4
+2 4
+1 1

fl=(156) ./locale/./locale/newlocale.c
fn=(636) newlocale
43 13
+12 2
277 12
63 2
+3 1
-10 1
+10 2
+7 3
+2 1
-2 1

fl=(179)
fn=(928)
28 2
+2 2
-1 1
+5 3

fl=(149) ./libio/./libio/vtables.c
fn=(556) check_stdfiles_vtables
84 4
+1 3
+1 3
+2 1

fl=(186)
fn=(984)
117 28
+5 1
+1 30

fl=(199) ./io/../sysdeps/unix/sysv/linux/read.c
fn=(1150) read
26 12
+1 2

fl=(187)
fn=(1008)
80 66
+4 44
-7 44
+11 44
+2 57
-46 19
+1 76
+49 57
+85 22
+5 22
-2 22
-58 22
+66 66
45 57
+1 38
+51 6
+11 12
+4 3
+3 6
-71 3
+1 21
+1 3
+84 9
+1 6

ob=(4) /usr/lib/x86_64-linux-gnu/libm.so.6
fl=(125) ./math/../sysdeps/x86_64/fpu/multiarch/s_fma.c
fn=(450) fma
49 5

fl=(150) ???
fn=(2322) 0x00000000000102b0
0 9
cob=(2)
cfi=(52)
cfn=(2328) 0x0000000004859220
calls=1 0 
0 72
0 1
cfn=(2332) 0x0000000000010240
calls=1 0 
0 5
0 3

fn=(562) 0x00000000000102f0
0 12

fn=(2332)
0 5

fl=(119) ./math/../sysdeps/x86_64/fpu/multiarch/ifunc-avx-fma4.h
fn=(464) sin
32 5
+1 2
fi=(121) ./math/../sysdeps/x86_64/fpu/multiarch/s_sin.c
-6 1
fe=(119)

fn=(460) __atan2_finite@GLIBC_2.15
32 5
+1 2
fi=(127) ./math/../sysdeps/x86_64/fpu/multiarch/e_atan2.c
-7 1
fe=(119)

fn=(422) cos
32 5
+1 2
fi=(121)
+1 1
fe=(119)

fn=(442) __log_finite@GLIBC_2.15
32 5
+1 2
fi=(124) ./math/../sysdeps/x86_64/fpu/multiarch/e_log.c
-6 1
fe=(119)

fn=(416) __exp_finite@GLIBC_2.15
32 5
+1 2
fi=(120) ./math/../sysdeps/x86_64/fpu/multiarch/e_exp.c
-6 1
fe=(119)

fl=(118) ./math/../sysdeps/x86_64/fpu/multiarch/ifunc-fma.h
fn=(428) log2@@GLIBC_2.29
29 4
+1 3
fi=(241) ./math/../sysdeps/x86_64/fpu/multiarch/e_log2.c
-3 1
fe=(118)

fn=(414) cosf
29 4
+1 3
fi=(242) ./math/../sysdeps/x86_64/fpu/multiarch/s_cosf.c
-4 1
fe=(118)

fn=(456) expm1
29 4
+1 3
fi=(243) ./math/../sysdeps/x86_64/fpu/multiarch/s_expm1.c
-4 1
fe=(118)

fn=(438) log2f@@GLIBC_2.27
29 4
+1 3
fi=(244) ./math/../sysdeps/x86_64/fpu/multiarch/e_log2f.c
-3 1
fe=(118)

fn=(426) logf@@GLIBC_2.27
29 4
+1 3
fi=(245) ./math/../sysdeps/x86_64/fpu/multiarch/e_logf.c
-3 1
fe=(118)

fn=(458) exp2f@@GLIBC_2.27
29 4
+1 3
fi=(246) ./math/../sysdeps/x86_64/fpu/multiarch/e_exp2f.c
-3 1
fe=(118)

fn=(420) expf@@GLIBC_2.27
29 4
+1 3
fi=(247) ./math/../sysdeps/x86_64/fpu/multiarch/e_expf.c
-3 1
fe=(118)

fn=(430) sincosf
29 4
+1 3
fi=(248) ./math/../sysdeps/x86_64/fpu/multiarch/s_sincosf.c
-4 1
fe=(118)

fn=(448) sinf
29 4
+1 3
fi=(249) ./math/../sysdeps/x86_64/fpu/multiarch/s_sinf.c
-4 1
fe=(118)

fn=(432) powf@@GLIBC_2.27
29 4
+1 4

fn=(440) __log1p
29 4
+1 3
fi=(250) ./math/../sysdeps/x86_64/fpu/multiarch/s_log1p.c
-4 1
fe=(118)

fl=(122) ./math/../sysdeps/x86_64/fpu/multiarch/ifunc-fma4.h
fn=(446) __acos_finite@GLIBC_2.15
31 4
+1 2
+3 1

fn=(468) sincos
31 4
+1 2
fi=(128) ./math/../sysdeps/x86_64/fpu/multiarch/s_sincos.c
-6 1
fe=(122)

fn=(452) __asin_finite@GLIBC_2.15
31 4
+1 2
fi=(126) ./math/../sysdeps/x86_64/fpu/multiarch/e_asin.c
-5 1
fe=(122)

fn=(434) __pow_finite@GLIBC_2.15
31 4
+1 2
fi=(123) ./math/../sysdeps/x86_64/fpu/multiarch/e_pow.c
-5 1
fe=(122)

ob=(6)
fl=(151)
fn=(1716) X64Emitter::xor_rr(int, int)
0 51

fn=(570) (below main)
0 11
cob=(3)
cfi=(152)
cfn=(572)
calls=1 242 
0 2685751902

fn=(608) std::locale::_Impl::_Impl(unsigned long)
0 139
cfn=(610) std::locale::facet::_S_get_c_name()
calls=1 0 
0 3
0 7
cfn=(612) std::ctype<char>::ctype(unsigned short const*, bool, unsigned long)
calls=1 0 
0 1989
0 4
cfn=(642) std::locale::_Impl::_M_install_facet(std::locale::id const*, std::locale::facet const*)
calls=1 0 
0 394
0 4
cfn=(646) std::codecvt<char, char, __mbstate_t>::codecvt(unsigned long)
calls=1 0 
0 33
0 4
cfn=(642)
calls=1 0 
0 394
0 23
cfn=(648) std::__cxx11::numpunct<char>::_M_initialize_numpunct(__locale_struct*)
calls=1 0 
0 414
0 4
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 5
cfn=(614) std::locale::facet::_S_get_c_locale()
calls=1 0 
0 15
0 5
cfn=(642)
calls=1 0 
0 394
0 28
cfn=(650) std::__cxx11::moneypunct<char, false>::_M_initialize_moneypunct(__locale_struct*, char const*)
calls=1 0 
0 113
0 4
cfn=(642)
calls=1 0 
0 394
0 28
cfn=(652) std::__cxx11::moneypunct<char, true>::_M_initialize_moneypunct(__locale_struct*, char const*)
calls=1 0 
0 113
0 4
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 35
cfn=(654) std::__timepunct<char>::__timepunct(std::__timepunct_cache<char>*, unsigned long)
calls=1 0 
0 190
0 4
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 4
cfn=(658) std::__cxx11::messages<char>::messages(unsigned long)
calls=1 0 
0 38
0 4
cfn=(642)
calls=1 0 
0 394
0 4
cfn=(660) std::ctype<wchar_t>::ctype(unsigned long)
calls=1 0 
0 21963
0 4
cfn=(642)
calls=1 0 
0 394
0 4
cfn=(702) std::codecvt<wchar_t, char, __mbstate_t>::codecvt(unsigned long)
calls=1 0 
0 33
0 4
cfn=(642)
calls=1 0 
0 394
0 23
cfn=(704) std::__cxx11::numpunct<wchar_t>::_M_initialize_numpunct(__locale_struct*)
calls=1 0 
0 350
0 4
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 5
cfn=(614)
calls=1 0 
0 15
0 16
cfn=(642)
calls=1 0 
0 394
0 27
cfn=(706) std::__cxx11::moneypunct<wchar_t, false>::_M_initialize_moneypunct(__locale_struct*, char const*)
calls=1 0 
0 102
0 4
cfn=(642)
calls=1 0 
0 394
0 28
cfn=(708) std::__cxx11::moneypunct<wchar_t, true>::_M_initialize_moneypunct(__locale_struct*, char const*)
calls=1 0 
0 102
0 4
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 35
cfn=(710) std::__timepunct<wchar_t>::__timepunct(std::__timepunct_cache<wchar_t>*, unsigned long)
calls=1 0 
0 190
0 4
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 4
cfn=(714) std::__cxx11::messages<wchar_t>::messages(unsigned long)
calls=1 0 
0 38
0 4
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 8
cfn=(642)
calls=1 0 
0 394
0 9
cfn=(716) std::locale::_Impl::_M_init_extra(std::locale::facet**)
calls=1 0 
0 1870
0 3
cfn=(644) std::locale::id::_M_id() const
calls=1 0 
0 6
0 4
cfn=(644)
calls=1 0 
0 6
0 4
cfn=(644)
calls=1 0 
0 6
0 4
cfn=(644)
calls=1 0 
0 6
0 5
cfn=(644)
calls=1 0 
0 6
0 5
cfn=(644)
calls=1 0 
0 6
0 4
cfn=(644)
calls=1 0 
0 6
0 5
cfn=(644)
calls=1 0 
0 6
0 10

fn=(642)
0 448
cfn=(644)
calls=32 0 
0 480
0 11680

fn=(648)
0 414

fn=(728) std::moneypunct<wchar_t, false>::_M_initialize_moneypunct(__locale_struct*, char const*)
0 102

fn=(740) std::ios_base::_M_init()
0 132
cfn=(602) std::locale::locale()
calls=12 0 
0 300
0 36
cfn=(742) std::locale::operator=(std::locale const&)
calls=12 0 
0 240
0 24
cfn=(744) std::locale::~locale()
calls=12 0 
0 96
0 48

fn=(782) bool std::has_facet<std::num_put<wchar_t, std::ostreambuf_iterator<wchar_t, std::char_traits<wchar_t> > > >(std::locale const&)
0 20
cfn=(644)
calls=4 0 
0 24
0 48
cfn=(750) __dynamic_cast
calls=4 0 
0 344
0 20

fn=(784) std::num_put<wchar_t, std::ostreambuf_iterator<wchar_t, std::char_traits<wchar_t> > > const& std::use_facet<std::num_put<wchar_t, std::ostreambuf_iterator<wchar_t, std::char_traits<wchar_t> > > >(std::locale const&)
0 20
cfn=(644)
calls=4 0 
0 24
0 44
cfn=(750)
calls=4 0 
0 344
0 16

fn=(798)
0 4
cfn=(600) std::ios_base::Init::Init()
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(826)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(830)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(838)
0 4
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(850)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(988) operator delete(void*)
0 6650
cob=(3)
cfi=(168)
cfn=(994)
calls=3325 3350 
0 400182
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 694
0 3329

fn=(1026) ZevoStd::async_isolated_child_storage()
0 2

fn=(1050) std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::compare(char const*) const [clone .isra.0]
0 730
cob=(3)
cfi=(164)
cfn=(696)
calls=73 65 
0 949
0 73
0 657
cob=(3)
cfi=(165)
cfn=(700)
calls=73 80 
0 657
0 73
0 801
cob=(3)
cfi=(164)
cfn=(696)
calls=14 65 
0 182
0 14
0 126
cob=(3)
cfi=(165)
cfn=(700)
calls=14 80 
0 299
0 14
0 112

fn=(1056) zevo::cli::run_script_mode(zevo::cli::EngineOptions const&)
0 13
cfn=(1058) zevo::cli::read_script_file(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&)
calls=1 0 
0 31956
0 5
cfn=(1214) zevo::cli::(anonymous namespace)::run_pipeline(zevo::cli::EngineOptions const&, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=1 0 
0 2685587054
0 7
cfn=(986) operator delete(void*, unsigned long)
calls=1 0 
0 93
0 7

fn=(1068) void std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::_M_construct<char const*>(char const*, char const*, std::forward_iterator_tag) [clone .isra.0]
0 21
cfn=(1160) std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::_M_create(unsigned long&, unsigned long)
calls=1 0 
0 66
0 7
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 11
0 1
0 845
cfn=(1160)
calls=1 0 
0 66
0 7
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 10
0 1
0 87
cob=(3)
cfi=(185)
cfn=(974)
calls=29 264 
0 403
0 29
0 90

fn=(1070) std::basic_filebuf<char, std::char_traits<char> >::basic_filebuf()
0 20
cfn=(602)
calls=1 0 
0 25
0 10
cfn=(1072) std::__basic_file<char>::__basic_file(pthread_mutex_t*)
calls=1 0 
0 4
0 15
cfn=(1074) bool std::has_facet<std::codecvt<char, char, __mbstate_t> >(std::locale const&)
calls=1 0 
0 114
0 4
cfn=(1076) std::codecvt<char, char, __mbstate_t> const& std::use_facet<std::codecvt<char, char, __mbstate_t> >(std::locale const&)
calls=1 0 
0 112
0 7

fn=(1078) std::basic_filebuf<char, std::char_traits<char> >::open(char const*, std::_Ios_Openmode)
0 12
cfn=(1080) std::__basic_file<char>::is_open() const
calls=1 0 
0 4
0 7
cfn=(1082) std::__basic_file<char>::open(char const*, std::_Ios_Openmode, int)
calls=1 0 
0 1365
0 2
cfn=(1080)
calls=1 0 
0 4
0 4
cfn=(1120) std::basic_filebuf<char, std::char_traits<char> >::_M_allocate_internal_buffer()
calls=1 0 
0 261
0 22

fn=(1082)
0 7
cfn=(1084) (anonymous namespace)::fopen_mode(std::_Ios_Openmode)
calls=1 0 
0 9
0 6
cfn=(1080)
calls=1 0 
0 4
0 5
cob=(3)
cfi=(191)
cfn=(1090)
calls=1 86 
0 599
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 721
0 5
0 9

fn=(1122) operator new[](unsigned long)
0 2
cfn=(964) operator new(unsigned long)
calls=1 0 
0 246

fn=(1126) std::ostream::operator<<(std::basic_streambuf<char, std::char_traits<char> >*)
0 11
cfn=(1128) std::ostream::sentry::sentry(std::ostream&)
calls=1 0 
0 23
0 11
cfn=(1130) long std::__copy_streambufs_eof<char, std::char_traits<char> >(std::basic_streambuf<char, std::char_traits<char> >*, std::basic_streambuf<char, std::char_traits<char> >*, bool&)
calls=1 0 
0 3420
0 15

fn=(1132) std::basic_filebuf<char, std::char_traits<char> >::underflow()
0 60
cfn=(1134) std::codecvt<char, char, __mbstate_t>::do_always_noconv() const
calls=2 0 
0 6
0 28
cfn=(1136) std::__basic_file<char>::xsgetn(char*, long)
calls=2 0 
0 1502
0 31

fn=(1154) std::__cxx11::basic_stringbuf<char, std::char_traits<char>, std::allocator<char> >::overflow(int)
0 84
cfn=(1158) std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::reserve(unsigned long)
calls=1 0 
0 453
0 7
cfn=(1158)
calls=1 0 
0 278
0 20
cfn=(1162) std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::_M_replace(unsigned long, unsigned long, char const*, unsigned long)
calls=2 0 
0 215
0 36
cfn=(1164) std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::swap(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&)
calls=2 0 
0 98
0 14
cfn=(1166) std::__cxx11::basic_stringbuf<char, std::char_traits<char>, std::allocator<char> >::_M_sync(char*, unsigned long, unsigned long)
calls=2 0 
0 94
0 7
cfn=(988)
calls=1 0 
0 91
0 41
cfn=(1156) std::__cxx11::basic_stringbuf<char, std::char_traits<char>, std::allocator<char> >::_M_pbump(char*, char*, long)
calls=1 0 
0 13
0 26

fn=(1156)
0 39

fn=(1174) std::basic_filebuf<char, std::char_traits<char> >::close()
0 9
cfn=(1080)
calls=1 0 
0 4
0 5
cfn=(1176) std::basic_filebuf<char, std::char_traits<char> >::_M_terminate_output()
calls=1 0 
0 24
0 5
cfn=(1178) std::basic_filebuf<char, std::char_traits<char> >::_M_destroy_internal_buffer()
calls=1 0 
0 156
0 14
cfn=(1182) std::__basic_file<char>::close()
calls=1 0 
0 1133
0 10

fn=(1180) operator delete[](void*)
0 2
cfn=(988)
calls=1 0 
0 134

fn=(1214)
0 10
cfn=(1216) std::chrono::_V2::system_clock::now()
calls=1 0 
0 782
0 12
cfn=(1224) Parser::parse_source(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=1 0 
0 191618
0 1
cfn=(1216)
calls=1 0 
0 20
0 2
cfn=(1216)
calls=1 0 
0 20
0 4
cfn=(1322) run_typecheck(ZevoBlock const*, bool)
calls=1 0 
0 88160
0 2
cfn=(1216)
calls=1 0 
0 20
0 8
cfn=(1216)
calls=1 0 
0 20
0 94
cfn=(1450) JitCompiler::compile(ZevoBlock const*, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=1 0 
0 139487
0 1
cfn=(1216)
calls=1 0 
0 20
0 8
cfn=(2154) JitChunk::~JitChunk()
calls=1 0 
0 9352
0 2
cfn=(2156) JitCompiler::~JitCompiler()
calls=1 0 
0 10546
0 6
cfn=(2158) ZevoBlock::~ZevoBlock()
calls=1 0 
0 30013
0 948
cfn=(986)
calls=1 0 
0 136
0 713
cfn=(1216)
calls=1 0 
0 20
0 31
cfn=(1616) JitVM::JitVM()
calls=1 0 
0 895
0 4
cfn=(1626) ZevoStd::set_script_context(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > const&)
calls=1 0 
0 510
0 19
cfn=(1628) JitVM::run(JitChunk&)
calls=1 0 
0 2685104205
0 10
cfn=(2140) JitVM::~JitVM()
calls=1 0 
0 5980
0 8
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 15
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 15
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 8
cfn=(1216)
calls=1 0 
0 20
0 44
cfn=(2118) std::basic_ostream<char, std::char_traits<char> >& std::__ostream_insert<char, std::char_traits<char> >(std::basic_ostream<char, std::char_traits<char> >&, char const*, long)
calls=1 0 
0 210
0 3
cfn=(2120) std::ostream& std::ostream::_M_insert<unsigned long>(unsigned long)
calls=1 0 
0 1132
0 5
cfn=(2118)
calls=1 0 
0 208
0 3
cfn=(2120)
calls=1 0 
0 341
0 5
cfn=(2118)
calls=1 0 
0 207
0 3
cfn=(2132) std::ostream& std::ostream::_M_insert<unsigned long long>(unsigned long long)
calls=1 0 
0 341
0 5
cfn=(2118)
calls=1 0 
0 207
0 3
cfn=(2132)
calls=1 0 
0 341
0 4
cfn=(2118)
calls=1 0 
0 207
0 1

fn=(1224)
0 21
cfn=(1226) Lexer::tokenize(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=1 0 
0 82910
0 17
cfn=(1232) Parser::skip_newlines()
calls=1 0 
0 143
0 2
cfn=(964)
calls=1 0 
0 355
0 170
cfn=(1232)
calls=9 0 
0 306
0 189
cfn=(1234) Parser::parse_stmt_body(int)
calls=9 0 
0 105476
0 60
cfn=(1232)
calls=4 0 
0 136
0 10
cfn=(1232)
calls=5 0 
0 170
0 275
cfn=(986)
calls=4 0 
0 372
0 39
cfn=(986)
calls=1 0 
0 93
0 47
cfn=(964)
calls=5 0 
0 797
0 30

fn=(1250) Parser::parse_block()
0 145
cfn=(964)
calls=5 0 
0 670
0 60
cfn=(1232)
calls=5 0 
0 170
0 328
cfn=(1232)
calls=12 0 
0 408
0 216
cfn=(1235) Parser::parse_stmt_body(int)'2
calls=12 0 
0 76871
0 66
cfn=(1232)
calls=3 0 
0 102
0 18
cfn=(1232)
calls=9 0 
0 306
0 523
cfn=(986)
calls=4 0 
0 372
0 129
cfn=(964)
calls=9 0 
0 1725
0 72

fn=(1251) Parser::parse_block()'2
0 29
cfn=(964)
calls=1 0 
0 188
0 12
cfn=(1232)
calls=1 0 
0 34
0 58
cfn=(1232)
calls=2 0 
0 68
0 36
cfn=(1235)
calls=2 0 
0 4005
0 12
cfn=(1232)
calls=2 0 
0 68
0 103
cfn=(986)
calls=1 0 
0 93
0 29
cfn=(964)
calls=2 0 
0 371
0 16

fn=(1256) Parser::NestGuard::NestGuard(Parser&)
0 426

fn=(1262) Parser::parse_not(bool)
0 299
cfn=(1238) Parser::peek(unsigned long) const
calls=23 0 
0 598
0 207
cfn=(1264) Parser::parse_binary(int)
calls=23 0 
0 73433
0 69
cfn=(1238)
calls=23 0 
0 598
0 391

fn=(1263) Parser::parse_not(bool)'2
0 312
cfn=(1238)
calls=24 0 
0 624
0 216
cfn=(1265) Parser::parse_binary(int)'2
calls=24 0 
0 52372
0 72
cfn=(1238)
calls=24 0 
0 624
0 407
cfn=(1272) Parser::advance()
calls=1 0 
0 29
0 7
cfn=(1265)
calls=1 0 
0 673
0 7
cfn=(1280) Parser::note_height(int)
calls=1 0 
0 6
0 6
cfn=(1284) (anonymous namespace)::wrap_binary(std::unique_ptr<Expr, std::default_delete<Expr> >&, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, std::unique_ptr<Expr, std::default_delete<Expr> >&, int)
calls=1 0 
0 298
0 6

fn=(1274) Parser::parse_lambda_params(FuncExpr&, TT, bool, int&)
0 158
cfn=(1238)
calls=10 0 
0 260
0 100
cfn=(1240) Parser::expect(TT, char const*)
calls=10 0 
0 580
0 70
cfn=(1242) Parser::match(TT)
calls=10 0 
0 280
0 312
cfn=(986)
calls=2 0 
0 186
0 16
cfn=(1242)
calls=2 0 
0 56
0 48
cfn=(1242)
calls=8 0 
0 268
0 494
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 28
0 2
0 58
cfn=(986)
calls=2 0 
0 186
0 80
cfn=(964)
calls=10 0 
0 1742
0 29
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 48
0 3
0 189
cfn=(964)
calls=10 0 
0 1440
0 50

fn=(1280)
0 459

fn=(1288) (anonymous namespace)::make_func(Token const&, std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > >&, std::vector<std::unique_ptr<Expr, std::default_delete<Expr> >, std::allocator<std::unique_ptr<Expr, std::default_delete<Expr> > > >&, std::vector<TypeAnnot, std::allocator<TypeAnnot> >&, TypeAnnot&, std::unique_ptr<ZevoBlock, std::default_delete<ZevoBlock> >&, int)
0 51
cfn=(964)
calls=3 0 
0 754
0 363
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 38
0 3
0 39
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 45
0 3
0 30
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 45
0 3
0 27
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 36
0 3
0 9

fn=(1302) Parser::parse_func_expr(int)
0 12
cfn=(1272)
calls=1 0 
0 29
0 2
cfn=(964)
calls=1 0 
0 188
0 15
cfn=(1240)
calls=1 0 
0 58
0 7
cfn=(1274)
calls=1 0 
0 687
0 4
cfn=(1240)
calls=1 0 
0 58
0 4
cfn=(1240)
calls=1 0 
0 58
0 3
cfn=(1242)
calls=1 0 
0 50
0 7
cfn=(1251)
calls=1 0 
0 5122
0 17
cfn=(1240)
calls=1 0 
0 58
0 8
cfn=(1280)
calls=1 0 
0 7
0 7
cfn=(1282) Parser::parse_postfix(std::unique_ptr<Expr, std::default_delete<Expr> >, int)
calls=1 0 
0 68
0 12

fn=(1308) Parser::parse_array(int)
0 10
cfn=(1272)
calls=1 0 
0 29
0 8
cfn=(1304) Parser::parse_items(TT, char const*, int&)
calls=1 0 
0 122
0 5
cfn=(964)
calls=1 0 
0 188
0 17

fn=(1310) Parser::parse_for()
0 30
cfn=(1238)
calls=2 0 
0 52
0 10
cfn=(1240)
calls=2 0 
0 116
0 8
cfn=(1240)
calls=2 0 
0 116
0 8
cfn=(1242)
calls=2 0 
0 56
0 14
cfn=(1240)
calls=2 0 
0 116
0 8
cfn=(1254) Parser::parse_coalesce(bool)
calls=2 0 
0 1834
0 6
cfn=(1238)
calls=2 0 
0 52
0 8
cfn=(1312) Parser::at_line_end() const
calls=2 0 
0 56
0 34
cfn=(1242)
calls=2 0 
0 100
0 14
cfn=(1254)
calls=2 0 
0 2028
0 8
cfn=(1238)
calls=2 0 
0 52
0 10
cfn=(1242)
calls=2 0 
0 100
0 4
cfn=(1248) Parser::eat_newline()
calls=2 0 
0 110
0 8
cfn=(1250)
calls=2 0 
0 60082
0 8
cfn=(1240)
calls=2 0 
0 116
0 4
cfn=(1248)
calls=2 0 
0 110
0 18
cfn=(1316) (anonymous namespace)::make_for(Token const&, std::unique_ptr<Expr, std::default_delete<Expr> >&, std::unique_ptr<Expr, std::default_delete<Expr> >&, std::unique_ptr<Expr, std::default_delete<Expr> >&, std::unique_ptr<ZevoBlock, std::default_delete<ZevoBlock> >&, int)
calls=2 0 
0 590
0 24

fn=(1314) (anonymous namespace)::make_call_stmt(Token const&, std::vector<std::unique_ptr<Expr, std::default_delete<Expr> >, std::allocator<std::unique_ptr<Expr, std::default_delete<Expr> > > >&, int)
0 42
cfn=(964)
calls=3 0 
0 564
0 108
cfn=(964)
calls=3 0 
0 296
0 69
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 42
0 3
0 24
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 42
0 3
0 3

fn=(1316)
0 30
cfn=(964)
calls=2 0 
0 376
0 112
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 14
0 1
0 18
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 31
0 2
0 6

fn=(1340) std::_Hash_bytes(void const*, unsigned long, unsigned long)
0 4995

fn=(1362) TypeChecker::check_stmt(Stmt const*)
0 218
cfn=(1398) TypeChecker::infer_discard(Expr const*)
calls=1 0 
0 849
0 103
cfn=(1420) TypeChecker::check_assign(AssignStmt const*)
calls=3 0 
0 2020
0 5
cfn=(1430) TypeChecker::check_for(ForStmt const*)
calls=2 0 
0 41086
0 5
cfn=(1364) TypeChecker::check_func_def(FuncDef const*)
calls=3 0 
0 26383
0 3

fn=(1363) TypeChecker::check_stmt(Stmt const*)'2
0 508
cfn=(1398)
calls=2 0 
0 1417
0 241
cfn=(1420)
calls=8 0 
0 36514
0 19
cfn=(1391) TypeChecker::check_return(ReturnStmt const*)'2
calls=3 0 
0 2419
cfn=(1390) TypeChecker::check_return(ReturnStmt const*)
calls=8 0 
0 21628
0 11

fn=(1368) TypeChecker::open_name_frame(bool)
0 946
cfn=(1350) void std::vector<TypeChecker::NameFrame, std::allocator<TypeChecker::NameFrame> >::_M_realloc_insert<>(__gnu_cxx::__normal_iterator<TypeChecker::NameFrame*, std::vector<TypeChecker::NameFrame, std::allocator<TypeChecker::NameFrame> > >)
calls=2 0 
0 1265
0 89
cfn=(964)
calls=11 0 
0 594
0 55

fn=(1370) std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, TypeEnv::Binding>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, TypeEnv::Binding> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> >::~_Hashtable()
0 433
cfn=(986)
calls=25 0 
0 2449
0 152
cob=(3)
cfi=(175)
cfn=(886)
calls=17 167 
0 288
0 17
0 172
cfn=(986)
calls=14 0 
0 1344
0 12

fn=(1406) std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> >::find(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&) const
0 1141
cob=(3)
cfi=(165)
cfn=(700)
calls=24 80 
0 285
0 24
0 489

fn=(1412) TypeChecker::pop_func_scope()
0 117
cfn=(1386) std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, FuncSig>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, FuncSig> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> >::~_Hashtable()
calls=13 0 
0 520

fn=(1418) TypeChecker::close_name_block()
0 178
cob=(3)
cfi=(165)
cfn=(700)
calls=3 80 
0 36
0 3
0 116
cfn=(986)
calls=3 0 
0 279
0 75
cfn=(986)
calls=3 0 
0 279
0 12
cfn=(1358) std::pair<std::__detail::_Node_iterator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, true, true>, bool> std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Identity, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, true, true> >::_M_insert_unique<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, std::__detail::_AllocNode<std::allocator<std::__detail::_Hash_node<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, true> > > >(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, std::__detail::_AllocNode<std::allocator<std::__detail::_Hash_node<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, true> > > const&) [clone .isra.0]
calls=3 0 
0 1014
0 95

fn=(1426) std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, TypeEnv::Binding>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, TypeEnv::Binding> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> >::find(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&) const
0 636
cob=(3)
cfi=(165)
cfn=(700)
calls=5 80 
0 110
0 5
0 199

fn=(1470) std::filesystem::canonical(std::filesystem::__cxx11::path const&, std::error_code&)
0 20
cfn=(1034) std::filesystem::__cxx11::path::_List::_List()
calls=1 0 
0 3
0 5
cfn=(1472) std::filesystem::absolute(std::filesystem::__cxx11::path const&, std::error_code&)
calls=1 0 
0 950
0 6
cob=(3)
cfi=(206)
cfn=(1494)
calls=1 427 
0 1100
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 713
0 5
0 5
cob=(3)
cfi=(164)
cfn=(696)
calls=1 65 
0 21
0 1
0 9
cfn=(1068)
calls=1 0 
0 109
0 3
cfn=(1034)
calls=1 0 
0 3
0 2
cfn=(1038) std::filesystem::__cxx11::path::_M_split_cmpts()
calls=1 0 
0 1397
0 17
cfn=(1040) std::filesystem::__cxx11::path::_List::_Impl_deleter::operator()(std::filesystem::__cxx11::path::_List::_Impl*) const
calls=1 0 
0 4
0 5
cfn=(1038)
calls=1 0 
0 25
0 5
cfn=(1040)
calls=1 0 
0 4
0 5
cfn=(1456) std::_V2::system_category()
calls=1 0 
0 3
0 5
cob=(3)
cfi=(168)
cfn=(994)
calls=1 3350 
0 88
0 1
0 5
cfn=(1040)
calls=1 0 
0 232
0 7
cfn=(986)
calls=1 0 
0 93
0 18

fn=(1506) std::filesystem::__cxx11::path::parent_path() const
0 17
cfn=(1034)
calls=1 0 
0 3
0 2
cfn=(1508) std::filesystem::__cxx11::path::has_relative_path() const
calls=1 0 
0 78
0 20
cfn=(1478) std::filesystem::__cxx11::path::_List::end() const
calls=1 0 
0 12
0 11
cfn=(1068)
calls=1 0 
0 108
0 17
cfn=(1034)
calls=1 0 
0 3
0 3
cfn=(1038)
calls=1 0 
0 1258
0 16
cfn=(1040)
calls=1 0 
0 4
0 5
cfn=(1038)
calls=1 0 
0 25
0 5
cfn=(1040)
calls=1 0 
0 4
0 13

fn=(1516) std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > >::operator=(std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > const&) [clone .isra.0]
0 553
cfn=(964)
calls=21 0 
0 2564
0 519
cob=(3)
cfi=(185)
cfn=(974)
calls=6 264 
0 96
0 6
0 507

fn=(1520) CompilerEnv::alloc_reg()
0 985

fn=(1524) std::__detail::_Map_base<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, unsigned short>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, unsigned short> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true>, true>::operator[](std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
0 208
cfn=(1340)
calls=16 0 
0 642
0 192
cfn=(964)
calls=16 0 
0 1861
0 328
cfn=(1342) std::__detail::_Prime_rehash_policy::_M_need_rehash(unsigned long, unsigned long, unsigned long) const
calls=12 0 
0 846
0 44
cfn=(1342)
calls=4 0 
0 364
0 368
cob=(3)
cfi=(185)
cfn=(974)
calls=4 264 
0 62
0 4
0 47
cfn=(1526) std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, unsigned short>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, unsigned short> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> >::_M_rehash(unsigned long, unsigned long const&)
calls=13 0 
0 1469
0 226

fn=(1540) JitCompiler::emit(JitOp, unsigned short, unsigned short, unsigned short, int, int, int)
0 7479
cfn=(986)
calls=5 0 
0 551
0 85
cfn=(964)
calls=5 0 
0 2929
0 45

fn=(1546) (anonymous namespace)::find_or_add_upvalue(CompilerEnv&, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, unsigned char, int)
0 378
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 17
0 1
0 7
cfn=(964)
calls=4 0 
0 948
0 26
cfn=(986)
calls=1 0 
0 93
0 109
cfn=(986)
calls=1 0 
0 93
0 100
cfn=(964)
calls=4 0 
0 617
0 28

fn=(1556) JitInternIndex::find_or_add(std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > >&, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
0 539
cfn=(1558) JitInternIndex::catch_up(std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > const&)
calls=49 0 
0 1274
0 147
cfn=(1560) std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> >::find(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=49 0 
0 4254
0 1227
cfn=(964)
calls=17 0 
0 2413
0 30
cfn=(964)
calls=10 0 
0 1357
0 1652
cob=(3)
cfi=(165)
cfn=(700)
calls=17 80 
0 358
0 17
0 335
cob=(3)
cfi=(165)
cfn=(700)
calls=22 80 
0 386
0 22
0 92
cob=(3)
cfi=(185)
cfn=(974)
calls=16 264 
0 228
0 16
0 113
cfn=(1340)
calls=27 0 
0 1540
0 351
cfn=(1562) std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> >::_M_insert_unique_node(unsigned long, unsigned long, std::__detail::_Hash_node<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int>, true>*, unsigned long)
calls=27 0 
0 2397
0 1005
cob=(3)
cfi=(185)
cfn=(974)
calls=30 264 
0 418
0 30
0 222
cob=(3)
cfi=(185)
cfn=(974)
calls=24 264 
0 337
0 24
0 148
cfn=(986)
calls=8 0 
0 744
0 80
cfn=(964)
calls=10 0 
0 1187
0 46
cob=(3)
cfi=(185)
cfn=(974)
calls=8 264 
0 109
0 8
0 188

fn=(1572) JitCompiler::ScopeGuard::ScopeGuard(CompilerEnv&)
0 124
cfn=(964)
calls=2 0 
0 108
0 8
cob=(3)
cfi=(175)
cfn=(886)
calls=2 167 
0 36
0 2
0 22
cfn=(1598) std::__detail::_Hash_node<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, unsigned short>, true>* std::__detail::_Hashtable_alloc<std::allocator<std::__detail::_Hash_node<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, unsigned short>, true> > >::_M_allocate_node<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, unsigned short> const&>(std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, unsigned short> const&) [clone .isra.0]
calls=2 0 
0 267
0 60
cfn=(964)
calls=2 0 
0 108
0 81
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 14
0 1
0 73

fn=(1574) JitCompiler::emit_jump(JitOp, unsigned short, int) [clone .constprop.0]
0 352

fn=(1652) operator new(unsigned long, std::nothrow_t const&)
0 3
cfn=(964)
calls=1 0 
0 54
0 2

fn=(1662) zevo::vm::ExecLiveness::live_after(unsigned long, unsigned int) const
0 686

fn=(1672) zevo::vm::ExecLiveness::pinned(unsigned int) const
0 22

fn=(1680) std::_Hashtable<JitMethodInfo const*, std::pair<JitMethodInfo const* const, std::vector<std::pair<JitClassInfo const*, std::unique_ptr<NativeFunc, std::default_delete<NativeFunc> > >, std::allocator<std::pair<JitClassInfo const*, std::unique_ptr<NativeFunc, std::default_delete<NativeFunc> > > > > >, std::allocator<std::pair<JitMethodInfo const* const, std::vector<std::pair<JitClassInfo const*, std::unique_ptr<NativeFunc, std::default_delete<NativeFunc> > >, std::allocator<std::pair<JitClassInfo const*, std::unique_ptr<NativeFunc, std::default_delete<NativeFunc> > > > > > >, std::__detail::_Select1st, std::equal_to<JitMethodInfo const*>, std::hash<JitMethodInfo const*>, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<false, false, true> >::clear()
0 36
cob=(3)
cfi=(175)
cfn=(886)
calls=2 167 
0 24
0 2
0 20

fn=(1686) NativeCompiler::compile()
0 211
cfn=(1688) NativeCompiler::calls_interpreted_code_often() const
calls=7 0 
0 15135
0 26
cfn=(1704) NativeCompiler::builds_strings_in_place() const
calls=6 0 
0 4878
0 66
cfn=(1706) NativeCompiler::compute_definitely_initialized_globals()
calls=6 0 
0 19053
0 12
cfn=(1710) NativeCompiler::emit_prologue()
calls=6 0 
0 8583
0 270
cfn=(1722) NativeCompiler::build_scalar_plan(NativeCompiler::ScalarPlan&)
calls=6 0 
0 4258
0 150
cfn=(1690) NativeCompiler::nested_bodies(unsigned long, unsigned long) const
calls=6 0 
0 1987
0 24
cfn=(1724) NativeCompiler::range_makes_closures(unsigned long, unsigned long) const
calls=6 0 
0 420
0 42
cfn=(1922) NativeCompiler::number_facts_reset()
calls=3 0 
0 1368
0 280
cfn=(1732) NativeCompiler::emit_op(JitInst const&, unsigned long, JitInst const*)
calls=24 0 
0 11919
0 174
cfn=(1738) NativeCompiler::number_facts_after(JitInst const&, bool)
calls=21 0 
0 598
0 10
cfn=(1738)
calls=2 0 
0 1031
0 724
cfn=(1726) NativeCompiler::settle_stale(unsigned long)
calls=26 0 
0 1976
0 182
cfn=(1728) NativeCompiler::number_facts_before(unsigned long)
calls=26 0 
0 811
0 182
cfn=(1730) NativeCompiler::defers(JitInst const&) const
calls=26 0 
0 154
0 84
cfn=(1964) NativeCompiler::settle_stale_at_end()
calls=3 0 
0 61
0 27
cfn=(1740) X64Emitter::mov_ri64(int, unsigned long)
calls=3 0 
0 405
0 12
cfn=(1956) X64Emitter::add_r_imm8(int, signed char)
calls=3 0 
0 147
0 9
cfn=(1958) X64Emitter::pop_r(int)
calls=3 0 
0 102
0 9
cfn=(1958)
calls=3 0 
0 102
0 9
cfn=(1958)
calls=3 0 
0 484
0 6
cfn=(1960) X64Emitter::ret()
calls=3 0 
0 51
0 6
cfn=(1966) NativeCompiler::emit_cold_paths()
calls=3 0 
0 1567
0 6
cfn=(1978) NativeCompiler::emit_error_exit()
calls=3 0 
0 1160
0 119
cfn=(986)
calls=6 0 
0 558
0 53
cfn=(1904) NativeCompiler::emit_window_clear(NativeCompiler::ScalarPlan const*, std::vector<unsigned char, std::allocator<unsigned char> > const*)
calls=4 0 
0 6527
0 3
cfn=(1904)
calls=1 0 
0 5027
0 18
cfn=(986)
calls=1 0 
0 114
0 54
cfn=(964)
calls=6 0 
0 2128
0 30
cob=(3)
cfi=(175)
cfn=(886)
calls=6 167 
0 546
0 6
0 51
cfn=(1900) NativeCompiler::omitted_writes()
calls=1 0 
0 317
0 13
cfn=(964)
calls=3 0 
0 162
0 21
cfn=(1896) WindowLiveness::WindowLiveness(JitChunk const&, unsigned long, unsigned long, unsigned int)
calls=3 0 
0 3592
0 26
cfn=(964)
calls=1 0 
0 51
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 14
0 1
0 13
cfn=(964)
calls=3 0 
0 334
0 99
cfn=(1980) native_unwind_spec()
calls=3 0 
0 249
0 15
cfn=(1982) CodeBlock::from_bytes(std::vector<unsigned char, std::allocator<unsigned char> > const&, Win64UnwindSpec const&)
calls=3 0 
0 18846
0 9
cfn=(2012) CodeBlock::operator=(CodeBlock&&)
calls=3 0 
0 81
0 6
cfn=(2014) CodeBlock::release()
calls=3 0 
0 21
0 18
cfn=(986)
calls=3 0 
0 279
0 123
cfn=(2016) std::unique_ptr<NativeFunc, std::default_delete<NativeFunc> >::~unique_ptr()
calls=3 0 
0 30
0 3

fn=(1694) JitChunk::get_string[abi:cxx11](int) const
0 24328
cfn=(1000) __cxa_guard_acquire
calls=1 0 
0 17
0 10
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002) __cxa_guard_release
calls=1 0 
0 6
0 1

fn=(1738)
0 334
cfn=(1926) jit_instruction_write(JitInst const&)
calls=5 0 
0 337
0 60
cfn=(1932) NativeCompiler::number_facts_after(JitInst const&, bool)::{lambda(bool)#2}::operator()(bool) const
calls=1 0 
0 53
0 62
cfn=(1932)
calls=1 0 
0 771
0 12

fn=(1802) ZevoStd::json_builtin_entries()
0 6

fn=(1816) ZevoStd::array_builtin_entries()
0 6

fn=(1842) JitVM::tensor_gc_pressure() const
0 3
cfn=(1844) ZevoStd::ag_max_external_bytes()
calls=1 0 
0 389
0 5
cfn=(1846) GC::tensor_gc_pressure(unsigned long, unsigned long, unsigned long)
calls=1 0 
0 4

fn=(1848) JitVM::try_native_call(GCClosure*, Value*, unsigned long, int, Value*)
0 20170479
cfn=(1850) JitVM::native_function(int, JitChunk const&)
calls=960499 0 
0 44271445
0 19209368
cfn=(2022) JitVM::run_native_entry(unsigned long ( ms_abi*)(JitVM*, Value*, Value const*), JitChunk const&, GCClosure*, JitMethodInfo*, Value*, unsigned long, unsigned long, unsigned long, bool)
calls=960465 0 
0 97214625
0 14407281

fn=(1852) std::__detail::_Map_base<int, std::pair<int const, unsigned int>, std::allocator<std::pair<int const, unsigned int> >, std::__detail::_Select1st, std::equal_to<int>, std::hash<int>, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<false, false, true>, true>::operator[](int const&)
0 1190
cfn=(964)
calls=7 0 
0 1378
0 84
cfn=(1342)
calls=7 0 
0 145
0 122
cfn=(1854) std::_Hashtable<int, std::pair<int const, unsigned int>, std::allocator<std::pair<int const, unsigned int> >, std::__detail::_Select1st, std::equal_to<int>, std::hash<int>, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<false, false, true> >::_M_rehash(unsigned long, unsigned long const&)
calls=1 0 
0 113
0 85

fn=(1882) JitVM::run_copy(JitChunk const&) const
0 78

fn=(1894) std::_Hashtable<int, int, std::allocator<int>, std::__detail::_Identity, std::equal_to<int>, std::hash<int>, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<false, true, true> >::_M_rehash(unsigned long, unsigned long const&)
0 16
cfn=(964)
calls=1 0 
0 54
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 18
0 1
0 19

fn=(1908) jit_window_registers_to_clear(JitChunk const&, unsigned long, unsigned long, unsigned int, std::vector<unsigned char, std::allocator<unsigned char> > const&, std::vector<unsigned char, std::allocator<unsigned char> > const*)
0 573
cfn=(964)
calls=3 0 
0 489
0 248
cfn=(1898) window_step_of(JitInst const&)
calls=3 0 
0 127
0 30
cfn=(1898)
calls=5 0 
0 233
0 154
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 48
0 3
0 293
cfn=(1910) std::vector<unsigned long, std::allocator<unsigned long> >::vector(unsigned long, unsigned long const&, std::allocator<unsigned long> const&)
calls=1 0 
0 237
0 7
cfn=(1912) std::vector<unsigned char, std::allocator<unsigned char> >::vector(unsigned long, unsigned char const&, std::allocator<unsigned char> const&)
calls=1 0 
0 228
0 62
cfn=(964)
calls=1 0 
0 181
0 20
cfn=(964)
calls=1 0 
0 181
0 36
cfn=(1912)
calls=1 0 
0 228
0 105
cob=(3)
cfi=(185)
cfn=(974)
calls=4 264 
0 48
0 4
0 102
cfn=(1914) jit_window_registers_to_clear(JitChunk const&, unsigned long, unsigned long, unsigned int, std::vector<unsigned char, std::allocator<unsigned char> > const&, std::vector<unsigned char, std::allocator<unsigned char> > const*)::{lambda(unsigned long)#4}::operator()(unsigned long) const
calls=3 0 
0 192
0 143
cfn=(2030) jit_window_registers_to_clear(JitChunk const&, unsigned long, unsigned long, unsigned int, std::vector<unsigned char, std::allocator<unsigned char> > const&, std::vector<unsigned char, std::allocator<unsigned char> > const*)::{lambda()#2}::operator()() const
calls=2 0 
0 1204
0 9
cfn=(986)
calls=3 0 
0 279
0 19
cfn=(964)
calls=2 0 
0 102
0 12
cfn=(1910)
calls=1 0 
0 212
0 240
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 93
0 65
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 17
0 1
0 8
cfn=(986)
calls=1 0 
0 93
0 17
cfn=(964)
calls=2 0 
0 362
0 4

fn=(1926)
0 60
cfn=(1898)
calls=10 0 
0 512
0 102

fn=(1930) jit_instruction_reads(JitInst const&, unsigned int)
0 11
cfn=(1898)
calls=1 0 
0 47
0 46

fn=(1946) X64Emitter::movsd_x_mem(int, int, int)
0 48
cfn=(1746) X64Emitter::mem_disp32(int, int, int)
calls=1 0 
0 62

fn=(1948) X64Emitter::xmm_arith_mem(unsigned char, int, int, int)
0 52
cfn=(1746)
calls=1 0 
0 67
0 18
cfn=(964)
calls=1 0 
0 54
0 11
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 11
0 1
0 10
cfn=(986)
calls=1 0 
0 93
0 10

fn=(1958)
0 972
cfn=(964)
calls=2 0 
0 108
0 18
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 42
0 2
0 8
cfn=(986)
calls=2 0 
0 186
0 24

fn=(1960)
0 170

fn=(1984) CodeBlock::encode_win64_unwind(Win64UnwindSpec const&, unsigned long)
0 72
cfn=(964)
calls=3 0 
0 162
0 699
cfn=(1986) void std::__introsort_loop<__gnu_cxx::__normal_iterator<CodeBlock::UnwindAction*, std::vector<CodeBlock::UnwindAction, std::allocator<CodeBlock::UnwindAction> > >, long, __gnu_cxx::__ops::_Iter_comp_iter<CodeBlock::encode_win64_unwind(Win64UnwindSpec const&, unsigned long)::{lambda(CodeBlock::UnwindAction const&, CodeBlock::UnwindAction const&)#1}> >(__gnu_cxx::__normal_iterator<CodeBlock::UnwindAction*, std::vector<CodeBlock::UnwindAction, std::allocator<CodeBlock::UnwindAction> > >, __gnu_cxx::__normal_iterator<CodeBlock::UnwindAction*, std::vector<CodeBlock::UnwindAction, std::allocator<CodeBlock::UnwindAction> > >, long, __gnu_cxx::__ops::_Iter_comp_iter<CodeBlock::encode_win64_unwind(Win64UnwindSpec const&, unsigned long)::{lambda(CodeBlock::UnwindAction const&, CodeBlock::UnwindAction const&)#1}>)
calls=3 0 
0 15
0 147
cfn=(964)
calls=3 0 
0 153
0 471
cfn=(964)
calls=6 0 
0 409
0 81
cfn=(964)
calls=3 0 
0 162
0 747
cfn=(986)
calls=3 0 
0 279
0 9
cfn=(986)
calls=3 0 
0 279
0 99
cob=(3)
cfi=(185)
cfn=(974)
calls=6 264 
0 78
0 6
0 24
cfn=(986)
calls=6 0 
0 558
0 57

fn=(2074) Value::append_to(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&) const
0 15
cfn=(2076) (anonymous namespace)::append_display(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&, Value, unsigned long)
calls=3 0 
0 666

fn=(2132)
0 28
cfn=(1128)
calls=2 0 
0 46
0 40
cfn=(2134) std::num_put<char, std::ostreambuf_iterator<char, std::char_traits<char> > >::do_put(std::ostreambuf_iterator<char, std::char_traits<char> >, std::ios_base&, char, unsigned long long) const
calls=2 0 
0 534
0 34

fn=(2154)
0 254
cfn=(986)
calls=26 0 
0 2857
0 62
cob=(3)
cfi=(175)
cfn=(886)
calls=2 167 
0 36
0 2
0 18
cfn=(986)
calls=2 0 
0 228
0 256
cfn=(986)
calls=28 0 
0 3192
0 66
cob=(3)
cfi=(175)
cfn=(886)
calls=2 167 
0 50
0 2
0 18
cfn=(986)
calls=2 0 
0 186
0 40
cfn=(986)
calls=2 0 
0 186
0 250
cfn=(986)
calls=6 0 
0 642
0 84
cfn=(986)
calls=6 0 
0 684
0 126
cfn=(986)
calls=20 0 
0 2280
0 508
cfn=(986)
calls=22 0 
0 2382
0 356
cfn=(986)
calls=20 0 
0 2213
0 102
cfn=(986)
calls=2 0 
0 298
0 128
cfn=(986)
calls=2 0 
0 186
0 136
cfn=(986)
calls=2 0 
0 186
0 12
cfn=(986)
calls=2 0 
0 186
0 26
cfn=(986)
calls=2 0 
0 324
0 468

fn=(2156)
0 41
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 16
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 17
cfn=(986)
calls=1 0 
0 93
0 13
cfn=(986)
calls=1 0 
0 114
0 9
cfn=(986)
calls=1 0 
0 114
0 9
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 18
cfn=(986)
calls=1 0 
0 114
0 3
cfn=(986)
calls=1 0 
0 114
0 7
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 18
0 1
0 9
cfn=(986)
calls=1 0 
0 114
0 5
cfn=(2154)
calls=1 0 
0 9678

fn=(2178) MethodCallExpr::~MethodCallExpr()
0 12
cfn=(2179) MethodCallExpr::~MethodCallExpr()'2
calls=4 0 
0 1173
0 16
cfn=(986)
calls=4 0 
0 412

fn=(2179)
0 364
cfn=(986)
calls=1 0 
0 93
0 91
cfn=(986)
calls=4 0 
0 456
0 109
cfn=(964)
calls=1 0 
0 54
0 6

fn=(2238)
0 4

fn=(2240)
0 4

fn=(2242)
0 4

fn=(2246)
0 5

fn=(2252)
0 2

fn=(2258)
0 2

fn=(2278) __gnu_cxx::stdio_sync_filebuf<wchar_t, std::char_traits<wchar_t> >::sync()
0 15
cob=(3)
cfi=(218)
cfn=(2206)
calls=5 33 
0 320
0 5

fn=(1610) jit_prepare_native_scratch(JitChunk&)
0 772

fn=(1720) X64Emitter::mov_rr(int, int)
0 1702
cfn=(964)
calls=6 0 
0 458
0 60
cob=(3)
cfi=(185)
cfn=(974)
calls=6 264 
0 61
0 6
0 48
cfn=(986)
calls=6 0 
0 558
0 36

fn=(630) std::locale::facet::_S_create_c_locale(__locale_struct*&, char const*, __locale_struct*)
0 5
cob=(3)
cfi=(156)
cfn=(636)
calls=1 43 
0 38
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 754
0 5
0 5

fn=(722) std::moneypunct<char, true>::_M_initialize_moneypunct(__locale_struct*, char const*)
0 113

fn=(774) std::basic_ios<wchar_t, std::char_traits<wchar_t> >::init(std::basic_streambuf<wchar_t, std::char_traits<wchar_t> >*)
0 28
cfn=(740)
calls=4 0 
0 292
0 12
cfn=(776) std::basic_ios<wchar_t, std::char_traits<wchar_t> >::_M_cache_locale(std::locale const&)
calls=4 0 
0 2836
0 52

fn=(806)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(906)
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(986)
0 3822
cfn=(988)
calls=1911 0 
0 184056

fn=(1124) std::basic_ios<char, std::char_traits<char> >::clear(std::_Ios_Iostate)
0 7

fn=(1172) std::ios_base::_M_dispose_callbacks()
0 26

fn=(1178)
0 9
cfn=(1180)
calls=1 0 
0 136
0 11

fn=(1182)
0 8
cfn=(1080)
calls=2 0 
0 8
0 11
cob=(3)
cfi=(200)
cfn=(1188)
calls=1 34 
0 394
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 714
0 5
0 6

fn=(1228) Lexer::tokenize(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)::{lambda(TT, unsigned long)#2}::operator()(TT, unsigned long) const
0 5753
cob=(3)
cfi=(185)
cfn=(974)
calls=81 264 
0 1377
0 81
0 243

fn=(1230) Lexer::read_string()
0 123

fn=(1246) Parser::parse_body_to_end()
0 21
cfn=(1248)
calls=3 0 
0 165
0 9
cfn=(1250)
calls=3 0 
0 22099
0 12
cfn=(1240)
calls=3 0 
0 174
0 6
cfn=(1248)
calls=3 0 
0 165
0 15

fn=(1252) Parser::parse_short_stmt(int)
0 186
cfn=(1254)
calls=3 0 
0 17234
0 9
cfn=(1248)
calls=3 0 
0 165
0 6
cfn=(964)
calls=3 0 
0 428
0 48

fn=(1253) Parser::parse_short_stmt(int)'2
0 62
cfn=(1255) Parser::parse_coalesce(bool)'2
calls=1 0 
0 996
0 3
cfn=(1248)
calls=1 0 
0 55
0 2
cfn=(964)
calls=1 0 
0 188
0 16

fn=(1328) TypeEnv::push(unsigned long)
0 798
cfn=(1370)
calls=1 0 
0 37
0 20
cfn=(1370)
calls=2 0 
0 74
0 22
cfn=(986)
calls=2 0 
0 186
0 137
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 22
0 2
0 8
cfn=(986)
calls=2 0 
0 186
0 26
cfn=(964)
calls=3 0 
0 560
0 33
cfn=(964)
calls=3 0 
0 559
0 9

fn=(1350)
0 486
cob=(3)
cfi=(175)
cfn=(886)
calls=3 167 
0 36
0 3
0 45
cob=(3)
cfi=(175)
cfn=(886)
calls=3 167 
0 36
0 3
0 93
cfn=(986)
calls=2 0 
0 186
0 88
cfn=(964)
calls=3 0 
0 552
0 36

fn=(1364)
0 162
cfn=(1366) TypeChecker::note_store(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=3 0 
0 51
0 9
cfn=(1368)
calls=3 0 
0 998
0 21
cfn=(1328)
calls=3 0 
0 883
0 70
cfn=(1372) TypeEnv::set(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, TypeAnnot, bool)
calls=3 0 
0 1376
0 21
cfn=(1378) TypeChecker::define_name(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=3 0 
0 1648
0 175
cfn=(1416) TypeEnv::pop()
calls=3 0 
0 924
0 6
cfn=(1414) TypeChecker::close_name_frame()
calls=3 0 
0 1690
0 75
cfn=(1384) TypeChecker::push_func_scope()
calls=3 0 
0 486
0 6
cfn=(1388) TypeChecker::open_name_block()
calls=3 0 
0 714
0 9
cfn=(1334) TypeChecker::register_functions(ZevoBlock const*)
calls=3 0 
0 104
0 24
cfn=(1363)
calls=3 0 
0 10933
0 3
cfn=(1363)
calls=1 0 
0 4965
0 18
cfn=(1418)
calls=3 0 
0 763
0 6
cfn=(1412)
calls=3 0 
0 147
0 24
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 45
0 3
0 24

fn=(1396) TypeChecker::infer_each(std::vector<std::unique_ptr<Expr, std::default_delete<Expr> >, std::allocator<std::unique_ptr<Expr, std::default_delete<Expr> > > > const&)
0 163
cfn=(1399) TypeChecker::infer_discard(Expr const*)'2
calls=4 0 
0 4111
cfn=(1398)
calls=8 0 
0 15925
0 20
cfn=(1398)
calls=2 0 
0 114
cfn=(1399)
calls=3 0 
0 491
0 86

fn=(1397) TypeChecker::infer_each(std::vector<std::unique_ptr<Expr, std::default_delete<Expr> >, std::allocator<std::unique_ptr<Expr, std::default_delete<Expr> > > > const&)'2
0 117
cfn=(1399)
calls=9 0 
0 1359
0 8
cfn=(1399)
calls=2 0 
0 6
0 58

fn=(1428) TypeChecker::find_signature(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&) const
0 804
cob=(3)
cfi=(165)
cfn=(700)
calls=6 80 
0 116
0 6
0 96
cfn=(1426)
calls=6 0 
0 238
0 12
cfn=(1426)
calls=4 0 
0 172
0 317

fn=(1450)
0 13
cfn=(1452) JitCompiler::reset()
calls=1 0 
0 453
0 19
cfn=(1456)
calls=1 0 
0 3
0 14
cfn=(1034)
calls=1 0 
0 3
0 4
cfn=(1038)
calls=1 0 
0 1269
0 6
cfn=(1458) std::filesystem::weakly_canonical(std::filesystem::__cxx11::path const&, std::error_code&)
calls=1 0 
0 5664
0 5
cfn=(1040)
calls=1 0 
0 232
0 6
cfn=(986)
calls=1 0 
0 93
0 20
cfn=(1034)
calls=1 0 
0 3
0 4
cfn=(1038)
calls=1 0 
0 1269
0 3
cfn=(1506)
calls=1 0 
0 1604
0 28
cfn=(1040)
calls=1 0 
0 216
0 6
cfn=(986)
calls=1 0 
0 93
0 5
cfn=(1040)
calls=1 0 
0 232
0 6
cfn=(986)
calls=1 0 
0 93
0 5
cfn=(1040)
calls=1 0 
0 232
0 7
cfn=(986)
calls=1 0 
0 93
0 3
cfn=(1358)
calls=1 0 
0 534
0 10
cfn=(986)
calls=1 0 
0 93
0 7
cfn=(986)
calls=1 0 
0 93
0 49
cfn=(1510) JitCompiler::compile_stmt(Stmt const*)
calls=1 0 
0 9428
0 24
cfn=(1510)
calls=8 0 
0 95462
0 68
cfn=(1610)
calls=1 0 
0 772
0 3
cfn=(1612) JitChunk::JitChunk(JitChunk const&)
calls=1 0 
0 20425
0 36
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 15
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 23
cfn=(964)
calls=1 0 
0 54
0 6
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 11
0 1
0 8
cfn=(964)
calls=1 0 
0 54
0 6
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 11
0 1
0 8
cfn=(964)
calls=1 0 
0 54
0 6
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 11
0 1
0 8
cfn=(964)
calls=1 0 
0 54
0 6
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 10
0 1
0 72
cfn=(986)
calls=1 0 
0 93
0 11
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 11
0 1
0 5
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 10
0 1
0 4
cfn=(964)
calls=1 0 
0 54
0 8
cfn=(964)
calls=1 0 
0 54
0 10
cfn=(964)
calls=1 0 
0 54
0 14

fn=(1484) std::filesystem::__cxx11::path::_List::_Impl::copy() const
0 19
cfn=(964)
calls=1 0 
0 184
0 31
cfn=(1486) std::filesystem::__cxx11::path::_List::_List(std::filesystem::__cxx11::path::_List const&)
calls=1 0 
0 15
0 30
cfn=(1486)
calls=6 0 
0 90
0 109
cob=(3)
cfi=(185)
cfn=(974)
calls=6 264 
0 83
0 6
0 48

fn=(1510)
0 336
cfn=(1520)
calls=1 0 
0 8
0 5
cfn=(1532) JitCompiler::compile_expr(Expr const*, unsigned short)
calls=1 0 
0 3942
0 14
cfn=(1512) JitCompiler::compile_func_def(FuncDef const*)
calls=3 0 
0 34595
0 9
cfn=(1520)
calls=3 0 
0 24
0 15
cfn=(1532)
calls=3 0 
0 2425
0 15
cfn=(1552) JitCompiler::emit_store_var(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, unsigned short, int)
calls=3 0 
0 2114
0 27
cfn=(1570) JitCompiler::compile_for(ForStmt const*)
calls=2 0 
0 61359
0 2

fn=(1511) JitCompiler::compile_stmt(Stmt const*)'2
0 832
cfn=(1520)
calls=2 0 
0 16
0 10
cfn=(1532)
calls=2 0 
0 5724
0 290
cfn=(1520)
calls=11 0 
0 98
0 55
cfn=(1533) JitCompiler::compile_expr(Expr const*, unsigned short)'2
calls=8 0 
0 18011
cfn=(1532)
calls=3 0 
0 22909
0 80
cfn=(1520)
calls=8 0 
0 66
0 40
cfn=(1533)
calls=1 0 
0 4282
cfn=(1532)
calls=7 0 
0 38800
0 40
cfn=(1552)
calls=8 0 
0 6069
0 62
cfn=(1572)
calls=2 0 
0 768
0 16
cfn=(1511)
calls=2 0 
0 5013
0 18
cfn=(1511)
calls=6 0 
0 44503
0 32
cfn=(1600) JitCompiler::close_scope(JitCompiler::ScopeGuard const&, int)
calls=2 0 
0 26
0 4
cfn=(1602) JitCompiler::ScopeGuard::~ScopeGuard()
calls=2 0 
0 864
0 16
cfn=(986)
calls=1 0 
0 93
0 141
cfn=(964)
calls=1 0 
0 54
0 12

fn=(1518) JitCompiler::emit_jump(JitOp, unsigned short, int)
0 623
cfn=(986)
calls=1 0 
0 93
0 45
cfn=(964)
calls=2 0 
0 108
0 14

fn=(1532)
0 753
cfn=(1515) JitCompiler::compile_function_body(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > const&, std::vector<std::unique_ptr<Expr, std::default_delete<Expr> >, std::allocator<std::unique_ptr<Expr, std::default_delete<Expr> > > > const&, ZevoBlock const*, int)'2
calls=3 0 
0 22570
0 39
cfn=(1540)
calls=3 0 
0 150
0 12
cfn=(1548) JitCompiler::set_top(unsigned short)
calls=1 0 
0 3
0 11
cfn=(1520)
calls=1 0 
0 8
0 8
cfn=(1533)
calls=1 0 
0 5593
0 8
cfn=(1568) JitChunk::add_string(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=1 0 
0 1088
0 11
cfn=(1520)
calls=1 0 
0 8
0 5
cfn=(1533)
calls=1 0 
0 5719
0 14
cfn=(1540)
calls=1 0 
0 50
0 27
cfn=(1520)
calls=6 0 
0 48
0 66
cfn=(1536) JitCompiler::emit_load_var(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, unsigned short, int, bool)
calls=6 0 
0 3421
0 48
cfn=(1520)
calls=9 0 
0 74
0 36
cfn=(1533)
calls=9 0 
0 7919
0 45
cfn=(1568)
calls=6 0 
0 4669
0 84
cfn=(1540)
calls=6 0 
0 300
0 30
cfn=(1548)
calls=6 0 
0 18
0 36
cfn=(1564) JitCompiler::load_number(unsigned short, double, int)
calls=6 0 
0 2758
0 15
cfn=(1534) JitCompiler::compile_binop_chain(BinOp const*, unsigned short)
calls=3 0 
0 19456
0 15
cfn=(1540)
calls=1 0 
0 50
0 5
cfn=(1548)
calls=1 0 
0 3
0 3

fn=(1533)
0 2071
cfn=(1514) JitCompiler::compile_function_body(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > const&, std::vector<std::unique_ptr<Expr, std::default_delete<Expr> >, std::allocator<std::unique_ptr<Expr, std::default_delete<Expr> > > > const&, ZevoBlock const*, int)
calls=5 0 
0 26291
0 65
cfn=(1540)
calls=5 0 
0 250
0 24
cfn=(1548)
calls=3 0 
0 9
0 9
cfn=(1520)
calls=3 0 
0 24
0 24
cfn=(1533)
calls=3 0 
0 1308
0 24
cfn=(1568)
calls=3 0 
0 1519
0 37
cfn=(1520)
calls=5 0 
0 42
0 25
cfn=(1533)
calls=5 0 
0 18386
0 50
cfn=(1540)
calls=3 0 
0 150
0 33
cfn=(1520)
calls=6 0 
0 52
0 66
cfn=(1536)
calls=6 0 
0 4150
0 42
cfn=(1520)
calls=6 0 
0 52
0 24
cfn=(1533)
calls=6 0 
0 4134
0 36
cfn=(1568)
calls=6 0 
0 3623
0 84
cfn=(1540)
calls=6 0 
0 1110
0 30
cfn=(1548)
calls=6 0 
0 18
0 16
cob=(3)
cfi=(190)
cfn=(1064)
calls=1 68 
0 18
0 1
0 37
cfn=(1564)
calls=7 0 
0 815
0 28
cfn=(1535) JitCompiler::compile_binop_chain(BinOp const*, unsigned short)'2
calls=3 0 
0 8621
cfn=(1534)
calls=4 0 
0 8897
0 169
cfn=(1536)
calls=27 0 
0 13590
0 32
cfn=(1576) JitCompiler::load_string(unsigned short, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, int)
calls=1 0 
0 218
0 1

fn=(1536)
0 507
cfn=(1404) std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Identity, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, true, true> >::find(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&) const
calls=39 0 
0 897
0 183
cfn=(1554) JitChunk::add_global(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=21 0 
0 5520
0 210
cfn=(1540)
calls=21 0 
0 1050
0 354
cfn=(1538) std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, unsigned short>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, unsigned short> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> >::find(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=39 0 
0 1673
0 234
cfn=(1540)
calls=13 0 
0 5529
0 156
cfn=(1544) CompilerEnv::resolve_upvalue(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=26 0 
0 4444
0 139
cfn=(1540)
calls=5 0 
0 250
0 15

fn=(1550) JitCompiler::patch(unsigned long)
0 99

fn=(1604) JitCompiler::continue_point(int)
0 48
cfn=(1606) JitCompiler::captured_since(unsigned long, unsigned short) const
calls=2 0 
0 20
0 20

fn=(1616)
0 4
cfn=(1618) zevo_map_zeroed(unsigned long)
calls=1 0 
0 718
0 173

fn=(1618)
0 8
cob=(3)
cfi=(209)
cfn=(1624)
calls=1 47 
0 8
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 693
0 5
0 4

fn=(1628)
0 12
cfn=(1630) ZevoStd::ag_gc_callback_storage()
calls=1 0 
0 5
0 3
cfn=(1632) ZevoStd::ag_gc_callback_context_storage()
calls=1 0 
0 5
0 3
cfn=(1630)
calls=1 0 
0 5
0 3
cfn=(1632)
calls=1 0 
0 5
0 21
cfn=(1634) JitVM::alloc_frame_regs(unsigned long, int)
calls=1 0 
0 50
0 3
cfn=(1636) JitVM::keep_out_of_memory_text()
calls=1 0 
0 305
0 5
cfn=(1638) JitVM::grow_globals(unsigned long)
calls=1 0 
0 408
0 229
cob=(3)
cfi=(165)
cfn=(700)
calls=11 80 
0 226
0 11
0 36
cfn=(1640) JitVM::prepare_chunk(JitChunk&)
calls=1 0 
0 639489
0 15
cfn=(1674) JitVM::forget_native_code_of_other_chunks(JitChunk const&)
calls=1 0 
0 263
0 33
cfn=(1682) NativeCompiler::NativeCompiler(JitChunk const&, JitFuncInfo const&, bool)
calls=1 0 
0 121
0 16
cfn=(1686)
calls=1 0 
0 40629
0 4
cfn=(1754) NativeCompiler::~NativeCompiler()
calls=1 0 
0 893
0 65
cfn=(1756) JitVM::execute_frame(CallFrame)
calls=1 0 
0 2684421295
0 19
cfn=(1630)
calls=1 0 
0 5
0 3
cfn=(1632)
calls=1 0 
0 5
0 15

fn=(1638)
0 113
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 23
cfn=(964)
calls=1 0 
0 54
0 14
cfn=(964)
calls=1 0 
0 188
0 3

fn=(1642) zevo::vm::build_exec_code(JitChunk const&, zevo::vm::ExecCode&, bool)
0 49
cfn=(964)
calls=1 0 
0 320
0 8
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 25
0 1
0 1647
cfn=(964)
calls=1 0 
0 182
0 8
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 25
0 1
0 2983
cfn=(964)
calls=1 0 
0 182
0 8
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 25
0 1
0 5535
cfn=(1644) zevo::vm::ExecLiveness::written(JitInst const&)
calls=15 0 
0 195
0 99
cfn=(1646) zevo::vm::ExecLiveness::reads(JitInst const&, unsigned int)
calls=6 0 
0 470
0 32
cfn=(964)
calls=1 0 
0 359
0 7454
cfn=(1650) zevo::vm::(anonymous namespace)::mark_building_adds(JitChunk const&, std::vector<JitInst, std::allocator<JitInst> >&, std::vector<unsigned char, std::allocator<unsigned char> > const&, std::vector<unsigned char, std::allocator<unsigned char> > const&, std::vector<char, std::allocator<char> >&)
calls=1 0 
0 166655
0 7
cfn=(1664) zevo::vm::(anonymous namespace)::mark_building_globals(JitChunk const&, std::vector<JitInst, std::allocator<JitInst> >&, std::vector<unsigned char, std::allocator<unsigned char> > const&, std::vector<unsigned char, std::allocator<unsigned char> > const&, std::vector<char, std::allocator<char> >&, bool)
calls=1 0 
0 2394
0 1834
cfn=(964)
calls=1 0 
0 54
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 25
0 1
0 20487
cfn=(1666) zevo::vm::(anonymous namespace)::shape_index(std::basic_string_view<char, std::char_traits<char> >)
calls=26 0 
0 390
0 126
cfn=(1666)
calls=8 0 
0 137
0 48
cfn=(1666)
calls=4 0 
0 34
0 1744
cfn=(1668) zevo::vm::(anonymous namespace)::fold_operand(std::vector<JitInst, std::allocator<JitInst> >&, unsigned long, unsigned short JitInst::*, std::vector<unsigned char, std::allocator<unsigned char> > const&) [clone .isra.0]
calls=19 0 
0 711
0 2140
cfn=(1668)
calls=19 0 
0 538
0 2210
cfn=(1660) zevo::vm::ExecLiveness::ExecLiveness(JitChunk const&, std::vector<JitInst, std::allocator<JitInst> > const&)
calls=1 0 
0 131839
0 1354
cfn=(1666)
calls=1 0 
0 7
0 4
cfn=(1666)
calls=1 0 
0 16
0 1412
cfn=(1660)
calls=1 0 
0 131780
0 8
cfn=(1670) zevo::vm::(anonymous namespace)::constant_up_step(JitChunk const&, std::vector<JitInst, std::allocator<JitInst> > const&, std::vector<unsigned char, std::allocator<unsigned char> > const&, zevo::vm::ExecLiveness const&, unsigned long, unsigned long)
calls=1 0 
0 3099
0 2654
cfn=(1662)
calls=15 0 
0 286
0 343
cfn=(1666)
calls=4 0 
0 82
0 267
cfn=(1662)
calls=6 0 
0 120
0 69
cfn=(1646)
calls=3 0 
0 224
0 73
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 173
0 131
cfn=(1666)
calls=1 0 
0 16
0 3739
cfn=(1660)
calls=1 0 
0 131780
0 12
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 173
0 133
cfn=(1666)
calls=1 0 
0 16
0 5
cfn=(1666)
calls=1 0 
0 20
0 3
cfn=(1666)
calls=1 0 
0 23
0 1340
cfn=(1666)
calls=1 0 
0 23
0 5
cfn=(1666)
calls=1 0 
0 10
0 2569
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 93
0 13
cfn=(986)
calls=1 0 
0 93
0 181
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 173
0 46
cfn=(1662)
calls=7 0 
0 140
0 4
cfn=(1662)
calls=1 0 
0 20
0 444
cfn=(986)
calls=2 0 
0 186
0 29
cfn=(964)
calls=3 0 
0 594
0 41
cfn=(1662)
calls=1 0 
0 20
0 4

fn=(1650)
0 20
cfn=(964)
calls=1 0 
0 54
0 420
cfn=(1652)
calls=1 0 
0 59
0 46
cfn=(1654) void std::__stable_sort_adaptive<__gnu_cxx::__normal_iterator<std::pair<unsigned long, unsigned long>*, std::vector<std::pair<unsigned long, unsigned long>, std::allocator<std::pair<unsigned long, unsigned long> > > >, std::pair<unsigned long, unsigned long>*, long, __gnu_cxx::__ops::_Iter_comp_iter<zevo::vm::(anonymous namespace)::innermost_frames(JitChunk const&, unsigned long)::{lambda(auto:1 const&, auto:2 const&)#2}> >(__gnu_cxx::__normal_iterator<std::pair<unsigned long, unsigned long>*, std::vector<std::pair<unsigned long, unsigned long>, std::allocator<std::pair<unsigned long, unsigned long> > > >, __gnu_cxx::__normal_iterator<std::pair<unsigned long, unsigned long>*, std::vector<std::pair<unsigned long, unsigned long>, std::allocator<std::pair<unsigned long, unsigned long> > > >, std::pair<unsigned long, unsigned long>*, long, __gnu_cxx::__ops::_Iter_comp_iter<zevo::vm::(anonymous namespace)::innermost_frames(JitChunk const&, unsigned long)::{lambda(auto:1 const&, auto:2 const&)#2}>) [clone .isra.0]
calls=1 0 
0 640
0 3
cfn=(986)
calls=1 0 
0 93
0 21
cfn=(964)
calls=1 0 
0 184
0 210
cfn=(964)
calls=1 0 
0 447
0 11
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 91
0 1
0 1786
cfn=(986)
calls=1 0 
0 173
0 1680
cfn=(964)
calls=1 0 
0 184
0 49
cfn=(964)
calls=1 0 
0 184
0 49
cfn=(964)
calls=1 0 
0 399
0 780
cfn=(964)
calls=1 0 
0 394
0 783
cfn=(964)
calls=1 0 
0 378
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 25
0 1
0 3515
cfn=(1648) zevo::vm::ExecLiveness::reads_of(JitInst const&)
calls=151 0 
0 8590
0 3424
cfn=(986)
calls=3 0 
0 279
0 89
cfn=(986)
calls=1 0 
0 93
0 772
cfn=(986)
calls=1 0 
0 136
0 772
cfn=(986)
calls=1 0 
0 162
0 3
cfn=(986)
calls=1 0 
0 93
0 3
cfn=(986)
calls=1 0 
0 93
0 55
cfn=(986)
calls=3 0 
0 279
0 14
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 93
0 10
cfn=(986)
calls=1 0 
0 93
0 1525
cfn=(1662)
calls=5 0 
0 100
0 220
cfn=(1644)
calls=9 0 
0 117
0 103
cfn=(1646)
calls=4 0 
0 315
0 1666
cfn=(1660)
calls=1 0 
0 131478
0 96
cfn=(964)
calls=1 0 
0 54
0 62
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 205
0 265
cfn=(986)
calls=4 0 
0 372
0 187
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 22
0 2
0 8
cfn=(986)
calls=2 0 
0 186
0 50
cfn=(964)
calls=5 0 
0 527
0 21
cfn=(964)
calls=3 0 
0 153
0 64
cfn=(964)
calls=5 0 
0 802
0 20

fn=(1676) std::_Hashtable<int, std::pair<int const, std::unique_ptr<NativeFunc, std::default_delete<NativeFunc> > >, std::allocator<std::pair<int const, std::unique_ptr<NativeFunc, std::default_delete<NativeFunc> > > >, std::__detail::_Select1st, std::equal_to<int>, std::hash<int>, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<false, false, true> >::clear()
0 71
cfn=(2014)
calls=3 0 
0 1414
0 9
cfn=(986)
calls=3 0 
0 279
0 9
cfn=(986)
calls=3 0 
0 342
0 16
cob=(3)
cfi=(175)
cfn=(886)
calls=2 167 
0 30
0 2
0 20

fn=(1688)
0 91
cfn=(1690)
calls=7 0 
0 2384
0 7197
cfn=(1702) NativeCompiler::call_caches(unsigned long, JitInst const&) const
calls=4 0 
0 64
0 83
cfn=(986)
calls=1 0 
0 93
0 42
cfn=(986)
calls=7 0 
0 651
0 93
cfn=(1692) NativeCompiler::known_callee(JitInst const&) const
calls=10 0 
0 1471
0 120
cfn=(1886) std::_Function_handler<bool (int), JitVM::know_interpreted_code(NativeCompiler&)::{lambda(int)#1}>::_M_invoke(std::_Any_data const&, int&&)
calls=2 0 
0 26
0 12
cfn=(1698) NativeCompiler::range_interpreted(unsigned long, unsigned long) const
calls=2 0 
0 1124
0 6
cfn=(1698)
calls=2 0 
0 1201
0 62
cfn=(1696) NativeCompiler::caches_of(unsigned long, JitInst const&) const
calls=7 0 
0 69
0 103
cfn=(986)
calls=1 0 
0 93
0 30
cfn=(964)
calls=2 0 
0 108
0 12

fn=(1724)
0 420

fn=(1732)
0 1214
cfn=(1720)
calls=5 0 
0 592
0 20
cfn=(1720)
calls=5 0 
0 260
0 20
cfn=(1740)
calls=5 0 
0 675
0 20
cfn=(1740)
calls=5 0 
0 889
0 15
cfn=(1742) X64Emitter::call_r(int)
calls=5 0 
0 565
0 30
cfn=(1744) X64Emitter::mov_mem_r(int, int, int)
calls=5 0 
0 737
0 53
cfn=(1744)
calls=1 0 
0 108
0 13
cfn=(1748) NativeCompiler::emit_global(JitInst const&, unsigned long, JitInst const*)
calls=3 0 
0 1659
0 9
cfn=(1962) NativeCompiler::emit_epilogue_nil()
calls=3 0 
0 1171
0 10
cfn=(1752) X64Emitter::mov_r_mem(int, int, int)
calls=1 0 
0 105
0 6
cfn=(1934) NativeCompiler::emit_arith(JitInst const&, unsigned char, int)
calls=1 0 
0 1672
0 27
cfn=(1752)
calls=3 0 
0 315
0 6
cfn=(1954) NativeCompiler::emit_return_tail()
calls=3 0 
0 540
0 33
cfn=(1734) NativeCompiler::emit_jump(unsigned char, int, unsigned long)
calls=5 0 
0 1103
0 52

fn=(1734)
0 95
cfn=(1736) X64Emitter::jmp_rel32_placeholder()
calls=5 0 
0 250
0 173
cfn=(986)
calls=2 0 
0 186
0 99
cfn=(964)
calls=5 0 
0 270
0 30

fn=(1752)
0 473
cfn=(1746)
calls=11 0 
0 692

fn=(1764) GCClosure* GC::allocate<GCClosure, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const>(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&&)
0 48217
cfn=(1766) unsigned long GC::replenish_pool<GCClosure>()
calls=1 0 
0 1135
0 95993
cob=(3)
cfi=(185)
cfn=(974)
calls=1684 264 
0 20210
0 1684
0 3371
cfn=(1000)
calls=1 0 
0 17
0 7
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 10105
cob=(3)
cfi=(185)
cfn=(974)
calls=1684 264 
0 20208
0 1684
0 1684

fn=(1768) (anonymous namespace)::make_array(Value const*, int)
0 8
cfn=(1770) GCArray* GC::allocate<GCArray>()
calls=1 0 
0 1235
0 11

fn=(1770)
0 11781
cfn=(1772) unsigned long GC::replenish_pool<GCArray>()
calls=1 0 
0 1034
0 13957
cfn=(1000)
calls=1 0 
0 17
0 7
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 1

fn=(1776) ZevoStd::find_builtin(std::basic_string_view<char, std::char_traits<char> >)
0 48
cfn=(1778) ZevoStd::scan_builtin(std::basic_string_view<char, std::char_traits<char> >)
calls=3 0 
0 2633

fn=(1780) ZevoStd::builtin_modules()
0 9

fn=(1794) ZevoStd::string_builtin_entries()
0 6

fn=(1800) ZevoStd::date_builtin_entries()
0 6

fn=(1820) ZevoStd::b_push(char const*, Value const*, int, int)
0 205410
cfn=(1822) element_store::refill(unsigned int)
calls=9 0 
0 3649
0 70
cfn=(964)
calls=4 0 
0 1550
0 23
cfn=(988)
calls=3 0 
0 484
0 9

fn=(1840) JitVM::safepoint_slow(unsigned int)
0 37
cfn=(1842)
calls=1 0 
0 401
0 31
cfn=(2058) JitVM::run_gc()
calls=4 0 
0 336783
0 50

fn=(1850)
0 44183101
cfn=(1852)
calls=37 0 
0 3117
0 245
cfn=(1682)
calls=6 0 
0 726
0 18
cfn=(1880) JitVM::cache_code(JitChunk const&) const
calls=6 0 
0 114
0 30
cfn=(1882)
calls=6 0 
0 78
0 132
cfn=(1884) JitVM::know_interpreted_code(NativeCompiler&)
calls=6 0 
0 270
0 18
cfn=(1686)
calls=6 0 
0 77704
0 24
cfn=(1754)
calls=6 0 
0 4259
0 33
cfn=(2018) std::__detail::_Map_base<int, std::pair<int const, std::unique_ptr<NativeFunc, std::default_delete<NativeFunc> > >, std::allocator<std::pair<int const, std::unique_ptr<NativeFunc, std::default_delete<NativeFunc> > > >, std::__detail::_Select1st, std::equal_to<int>, std::hash<int>, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<false, false, true>, true>::operator[](int const&)
calls=3 0 
0 571
0 32
cfn=(964)
calls=1 0 
0 392
0 7
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 18
0 1
0 57
cfn=(964)
calls=1 0 
0 54
0 8
cfn=(964)
calls=2 0 
0 108
0 30
cfn=(1342)
calls=3 0 
0 109
0 36
cfn=(1894)
calls=1 0 
0 113
0 40

fn=(1880)
0 114

fn=(1884)
0 270

fn=(1916) NativeCompiler::emit_register_clear(std::vector<unsigned short, std::allocator<unsigned short> > const&) [clone .part.0]
0 75
cfn=(1918) X64Emitter::pxor_xx(int, int)
calls=5 0 
0 270
0 243
cfn=(1920) X64Emitter::movdqu_mem_x(int, int, int)
calls=3 0 
0 330
0 40
cfn=(2032) X64Emitter::mov_mem_simm32(int, int, int)
calls=2 0 
0 664
0 14
cfn=(2032)
calls=2 0 
0 644
0 4

fn=(1932)
0 132
cfn=(964)
calls=1 0 
0 51
0 10
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 14
0 1
0 4
cfn=(986)
calls=1 0 
0 93
0 32
cfn=(986)
calls=1 0 
0 93
0 4
cfn=(986)
calls=1 0 
0 93
0 6
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 10
0 1
0 8
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 10
0 1
0 9
cfn=(964)
calls=1 0 
0 54
0 9
cfn=(964)
calls=1 0 
0 186
0 3

fn=(1956)
0 501
cfn=(964)
calls=1 0 
0 639
0 10
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 29
0 1
0 8
cfn=(986)
calls=1 0 
0 93
0 9

fn=(1964)
0 61

fn=(1972) JitVM::pending_error_flag_offset()
0 2

fn=(1986)
0 15

fn=(2008) __register_frame
0 40
cob=(3)
cfi=(168)
cfn=(898)
calls=5 3281 
0 205
0 5
0 30
cfn=(2010) __register_frame_info_bases
calls=5 0 
0 451

fn=(2062) JitVM::enumerate_roots(GCMarker&, void*)
0 404
cfn=(2064) GCMarker::mark(GCObject*)
calls=32 0 
0 2237
0 444
cfn=(2064)
calls=20 0 
0 1072
0 60
cfn=(2066) (anonymous namespace)::mark_chunk_roots(GCMarker&, JitChunk const&)
calls=4 0 
0 1816
0 138
cfn=(2064)
calls=4 0 
0 12
0 10
cfn=(2064)
calls=2 0 
0 82
0 60
cfn=(2064)
calls=4 0 
0 172
0 4

fn=(2066)
0 556
cfn=(2064)
calls=12 0 
0 516
0 744

fn=(2078) (anonymous namespace)::append_leaf(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&, Value, bool, unsigned long)
0 74
cfn=(2080) zevo_format_number(char*, double)
calls=2 0 
0 275
0 30
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 12
0 1
0 33
cfn=(2082) (anonymous namespace)::append_clipped(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, unsigned long)
calls=1 0 
0 43
0 11
cfn=(964)
calls=1 0 
0 54
0 12
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 12
0 1
0 16
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 14
0 1
0 1

fn=(2084) std::ostream::write(char const*, long)
0 13
cfn=(1128)
calls=1 0 
0 23
0 9
cfn=(2086) __gnu_cxx::stdio_sync_filebuf<char, std::char_traits<char> >::xsputn(char const*, long)
calls=1 0 
0 1442
0 15

fn=(2086)
0 60
cob=(3)
cfi=(213)
cfn=(2092)
calls=10 31 
0 1881
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 713
0 14

fn=(2118)
0 75
cfn=(1128)
calls=5 0 
0 115
0 150
cfn=(2086)
calls=5 0 
0 674
0 25

fn=(2150) unwind_registry_remove(unsigned char const*)
0 36
cob=(3)
cfi=(187)
cfn=(1008)
calls=3 80 
0 96
0 3
0 111
cob=(3)
cfi=(188)
cfn=(1016)
calls=3 368 
0 69
0 3
0 3
cfn=(2036) zevo_unwind_deregister(void const*)
calls=3 0 
0 582
0 39
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 42
0 3
0 42
cfn=(2006) zevo_unwind_register(void const*)
calls=2 0 
0 300
0 4

fn=(2164) NumLit::~NumLit()
0 26
cfn=(986)
calls=13 0 
0 1482

fn=(2182) void (anonymous namespace)::Teardown::take<ZevoBlock>(std::unique_ptr<ZevoBlock, std::default_delete<ZevoBlock> >&) [clone .constprop.0]
0 330

fn=(590) has_cpu_feature.part.0.constprop.0
0 54

fn=(654)
0 15
cfn=(610)
calls=1 0 
0 3
0 4
cfn=(656) std::__timepunct<char>::_M_initialize_timepunct(__locale_struct*)
calls=1 0 
0 164
0 4

fn=(658)
0 13
cfn=(614)
calls=1 0 
0 15
0 2
cfn=(610)
calls=1 0 
0 3
0 5

fn=(718) std::numpunct<char>::_M_initialize_numpunct(__locale_struct*)
0 414

fn=(744)
0 128

fn=(746) std::basic_ios<char, std::char_traits<char> >::_M_cache_locale(std::locale const&)
0 64
cfn=(748) bool std::has_facet<std::ctype<char> >(std::locale const&)
calls=8 0 
0 2043
0 32
cfn=(762) std::ctype<char> const& std::use_facet<std::ctype<char> >(std::locale const&)
calls=8 0 
0 1280
0 24
cfn=(764) bool std::has_facet<std::num_put<char, std::ostreambuf_iterator<char, std::char_traits<char> > > >(std::locale const&)
calls=8 0 
0 912
0 32
cfn=(768) std::num_put<char, std::ostreambuf_iterator<char, std::char_traits<char> > > const& std::use_facet<std::num_put<char, std::ostreambuf_iterator<char, std::char_traits<char> > > >(std::locale const&)
calls=8 0 
0 896
0 24
cfn=(770) bool std::has_facet<std::num_get<char, std::istreambuf_iterator<char, std::char_traits<char> > > >(std::locale const&)
calls=8 0 
0 912
0 32
cfn=(772) std::num_get<char, std::istreambuf_iterator<char, std::char_traits<char> > > const& std::use_facet<std::num_get<char, std::istreambuf_iterator<char, std::char_traits<char> > > >(std::locale const&)
calls=8 0 
0 896
0 40

fn=(748)
0 40
cfn=(644)
calls=8 0 
0 48
0 96
cfn=(750)
calls=8 0 
0 1819
0 40

fn=(764)
0 40
cfn=(644)
calls=8 0 
0 48
0 96
cfn=(750)
calls=8 0 
0 688
0 40

fn=(796)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(828)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(832)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(836)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(848)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(932) zevo_keep_freed_heap_memory()
0 4
cob=(3)
cfi=(168)
cfn=(938)
calls=1 5453 
0 125
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 737
0 5
0 4
cob=(3)
cfi=(168)
cfn=(938)
calls=1 5453 
0 125
0 1

fn=(1072)
0 4

fn=(1136)
0 24
cfn=(1138) std::__basic_file<char>::fd()
calls=2 0 
0 729
0 8
cob=(3)
cfi=(199)
cfn=(1150)
calls=2 26 
0 14
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 701
0 6
0 20

fn=(1160)
0 60
cfn=(964)
calls=5 0 
0 795

fn=(1216)
0 40
cob=(3)
cfi=(203)
cfn=(1222)
calls=8 38 
0 80
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 758
0 12
0 32

fn=(1234)
0 421
cfn=(1310)
calls=2 0 
0 65910
0 18
cfn=(1290) Parser::parse_ident_stmt(int)
calls=4 0 
0 10609
0 13
cfn=(1236) Parser::parse_func()
calls=3 0 
0 28502
0 3

fn=(1235)
0 662
cfn=(1253)
calls=1 0 
0 1322
cfn=(1252)
calls=3 0 
0 18076
0 44
cfn=(1290)
calls=10 0 
0 60762
0 10

fn=(1238)
0 18356

fn=(1242)
0 3544

fn=(1254)
0 299
cfn=(1256)
calls=23 0 
0 208
0 92
cfn=(1258) Parser::parse_ternary(bool)
calls=23 0 
0 79022
0 69
cfn=(1238)
calls=23 0 
0 598
0 299

fn=(1255)
0 312
cfn=(1256)
calls=24 0 
0 218
0 96
cfn=(1259) Parser::parse_ternary(bool)'2
calls=24 0 
0 59235
0 72
cfn=(1238)
calls=24 0 
0 624
0 312

fn=(1292) Parser::parse_value_stmt(Token const&, int)
0 143
cfn=(1272)
calls=11 0 
0 319
0 88
cfn=(1255)
calls=1 0 
0 2085
cfn=(1254)
calls=10 0 
0 50954
0 22
cfn=(1248)
calls=11 0 
0 605
0 231
cfn=(1300) (anonymous namespace)::make_assign(Token const&, std::unique_ptr<Expr, std::default_delete<Expr> >&, TypeAnnot*, int)
calls=11 0 
0 3170
0 11

fn=(1294) Parser::parse_literal()
0 154
cfn=(1272)
calls=14 0 
0 406
0 243
cfn=(964)
calls=1 0 
0 188
0 52
cfn=(1296) Parser::number_value(Token const&)
calls=13 0 
0 1776
0 39
cfn=(964)
calls=13 0 
0 2174
0 123
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 17
0 1
0 1

fn=(1322)
0 12
cfn=(1324) run_typecheck(ZevoBlock const*, bool, std::ostream&, std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > const&)
calls=1 0 
0 88135
0 13

fn=(1342)
0 2418
cfn=(1344) std::__detail::_Prime_rehash_policy::_M_next_bkt(unsigned long) const
calls=50 0 
0 1982
0 809

fn=(1376) std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, TypeEnv::Binding>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, TypeEnv::Binding> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> >::_M_rehash(unsigned long, unsigned long const&)
0 224
cfn=(964)
calls=14 0 
0 1292
0 70
cob=(3)
cfi=(175)
cfn=(886)
calls=14 167 
0 252
0 14
0 266

fn=(1382) std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> >::_M_rehash(unsigned long, unsigned long const&)
0 240
cfn=(964)
calls=15 0 
0 1346
0 75
cob=(3)
cfi=(175)
cfn=(886)
calls=15 167 
0 277
0 15
0 318
cfn=(986)
calls=1 0 
0 93
0 218

fn=(1386)
0 211
cfn=(986)
calls=2 0 
0 186
0 42
cfn=(986)
calls=2 0 
0 228
0 33
cfn=(986)
calls=3 0 
0 279
0 134
cob=(3)
cfi=(175)
cfn=(886)
calls=17 167 
0 210
0 17
0 109
cfn=(986)
calls=1 0 
0 114
0 96

fn=(1388)
0 407
cfn=(986)
calls=5 0 
0 465
0 98
cfn=(964)
calls=5 0 
0 270
0 25

fn=(1400) TypeChecker::infer_binop(BinOp const*)
0 130
cfn=(1393) TypeChecker::infer(Expr const*)'2
calls=5 0 
0 1819
0 20
cfn=(1393)
calls=5 0 
0 12784
0 30
cfn=(1410) TypeChecker::binop_result(BinOp const*, TypeAnnot const&, TypeAnnot const&)
calls=5 0 
0 3286
0 111
cfn=(1438) left_spine(BinOp const*)
calls=2 0 
0 658
0 8
cfn=(1393)
calls=2 0 
0 505
0 28
cfn=(1393)
calls=2 0 
0 428
0 10
cfn=(1393)
calls=2 0 
0 86
0 24
cfn=(1410)
calls=4 0 
0 1822
0 106
cfn=(986)
calls=2 0 
0 186
0 60
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 30
0 2
0 4

fn=(1401) TypeChecker::infer_binop(BinOp const*)'2
0 60
cfn=(1393)
calls=3 0 
0 1020
0 12
cfn=(1393)
calls=3 0 
0 2068
0 18
cfn=(1410)
calls=3 0 
0 1932
0 51

fn=(1402) TypeChecker::infer_ident(Ident const*)
0 567
cfn=(1408) TypeEnv::get(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&) const
calls=27 0 
0 2497
0 351
cfn=(1404)
calls=27 0 
0 621
0 369
cfn=(1406)
calls=45 0 
0 1824
0 255
cfn=(1404)
calls=11 0 
0 1179
0 22

fn=(1448) TypeChecker::~TypeChecker()
0 100
cfn=(986)
calls=10 0 
0 1033
0 25
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 18
0 1
0 9
cfn=(986)
calls=1 0 
0 114
0 26
cfn=(986)
calls=2 0 
0 228
0 9
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 18
0 1
0 9
cfn=(986)
calls=1 0 
0 114
0 9
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 16
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 18
0 1
0 9
cfn=(986)
calls=1 0 
0 114
0 19
cfn=(986)
calls=1 0 
0 114
0 9
cfn=(986)
calls=1 0 
0 93
0 19
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 15
cfn=(1386)
calls=1 0 
0 1019
0 9
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 93
0 8
cfn=(1370)
calls=1 0 
0 543
0 16
cfn=(986)
calls=1 0 
0 93
0 4

fn=(1476) std::filesystem::__cxx11::path::_List::begin() const
0 18

fn=(1482) std::filesystem::__cxx11::path::_List::operator=(std::filesystem::__cxx11::path::_List const&)
0 39
cfn=(1484)
calls=1 0 
0 615
0 8
cfn=(1040)
calls=1 0 
0 4
0 3

fn=(1528) JitCompiler::compile_default_prologue(std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > const&, std::vector<Expr const*, std::allocator<Expr const*> > const&, unsigned short, int)
0 458

fn=(1530) JitCompiler::compile_block(ZevoBlock const*)
0 120
cfn=(1511)
calls=8 0 
0 26272
0 4
cfn=(1511)
calls=1 0 
0 9092
0 50

fn=(1531) JitCompiler::compile_block(ZevoBlock const*)'2
0 45
cfn=(1511)
calls=3 0 
0 12133
0 4
cfn=(1511)
calls=1 0 
0 601
0 20

fn=(1534)
0 164
cfn=(1520)
calls=9 0 
0 77
0 330
cfn=(1533)
calls=7 0 
0 2997
0 56
cfn=(1542) JitCompiler::compile_binop_tail(BinOp const*, unsigned short, unsigned short)
calls=7 0 
0 22140
0 10
cfn=(1542)
calls=2 0 
0 715
0 97
cfn=(986)
calls=7 0 
0 651
0 8
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 20
0 2
0 10
cfn=(986)
calls=2 0 
0 186
0 102
cfn=(964)
calls=9 0 
0 752
0 36

fn=(1535)
0 66
cfn=(1520)
calls=3 0 
0 27
0 114
cfn=(1533)
calls=3 0 
0 3947
0 24
cfn=(1543) JitCompiler::compile_binop_tail(BinOp const*, unsigned short, unsigned short)'2
calls=3 0 
0 3781
0 39
cfn=(986)
calls=3 0 
0 279
0 36
cfn=(964)
calls=3 0 
0 296
0 12

fn=(1544)
0 473
cfn=(1538)
calls=11 0 
0 480
0 418
cfn=(1546)
calls=6 0 
0 2417
0 15
cfn=(1545) CompilerEnv::resolve_upvalue(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)'2
calls=5 0 
0 105
0 188
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 48
0 3
0 21
cfn=(986)
calls=3 0 
0 279
0 112
cfn=(964)
calls=6 0 
0 513
0 30

fn=(1545)
0 105

fn=(1566) JitChunk::add_const(Value)
0 831
cfn=(986)
calls=5 0 
0 465
0 121
cfn=(964)
calls=6 0 
0 581
0 42

fn=(1568)
0 64
cfn=(1556)
calls=16 0 
0 10835

fn=(1576)
0 60
cfn=(1578) Value::string(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >)
calls=1 0 
0 127
0 8
cfn=(1578)
calls=2 0 
0 2118
0 9
cfn=(1566)
calls=3 0 
0 81
0 117
cfn=(964)
calls=2 0 
0 317
0 12
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 20
0 2
0 4

fn=(1582) operator new(unsigned long, std::align_val_t)
0 32
cfn=(1584) __popcountdi2
calls=4 0 
0 84
0 48
cob=(3)
cfi=(168)
cfn=(1590)
calls=4 3516 
0 2909
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 752
0 8
0 24

fn=(1648)
0 48640

fn=(1666)
0 774

fn=(1692)
0 170
cfn=(1694)
calls=10 0 
0 364
0 829
cob=(3)
cfi=(165)
cfn=(700)
calls=3 80 
0 54
0 3
0 51

fn=(1706)
0 401
cfn=(964)
calls=1 0 
0 54
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 25
0 1
0 19
cfn=(964)
calls=1 0 
0 54
0 6
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 25
0 1
0 5284
cfn=(964)
calls=1 0 
0 54
0 7
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 25
0 1
0 23
cfn=(964)
calls=1 0 
0 51
0 8
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 7
cfn=(1708) NativeCompiler::compute_definitely_initialized_globals()::{lambda(unsigned long, unsigned long const*)#2}::operator()(unsigned long, unsigned long const*) const
calls=1 0 
0 261
0 30
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 12
0 1
0 102
cob=(3)
cfi=(185)
cfn=(974)
calls=6 264 
0 72
0 6
0 2364
cob=(3)
cfi=(185)
cfn=(974)
calls=6 264 
0 72
0 6
0 4229
cob=(3)
cfi=(185)
cfn=(974)
calls=5 264 
0 60
0 5
0 538
cfn=(964)
calls=1 0 
0 452
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 56
0 1
0 16
cfn=(964)
calls=1 0 
0 184
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 56
0 1
0 10
cfn=(964)
calls=1 0 
0 54
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 25
0 1
0 450
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 93
0 3
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 93
0 3
cfn=(986)
calls=1 0 
0 93
0 316
cfn=(1708)
calls=14 0 
0 2064
0 677
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 12
0 1
0 10
cfn=(964)
calls=1 0 
0 183
0 11
cfn=(964)
calls=1 0 
0 51
0 3

fn=(1748)
0 60
cfn=(1720)
calls=3 0 
0 156
0 12
cfn=(1740)
calls=3 0 
0 405
0 18
cfn=(1752)
calls=3 0 
0 315
0 12
cfn=(1740)
calls=3 0 
0 405
0 30
cfn=(1742)
calls=3 0 
0 105
0 9
cfn=(1750) NativeCompiler::global_initialized(unsigned long, long) const
calls=3 0 
0 126
0 6

fn=(1766)
0 13
cfn=(1582)
calls=1 0 
0 857
0 208
cfn=(964)
calls=1 0 
0 51
0 6

fn=(1784) ZevoStd::conversion_builtin_entries()
0 6

fn=(1806) ZevoStd::schema_builtin_entries()
0 6

fn=(1822)
0 1680
cfn=(1838) element_store::(anonymous namespace)::reserve()
calls=112 0 
0 1037
0 2913
cfn=(1838)
calls=1 0 
0 5
0 3
cfn=(964)
calls=1 0 
0 301
0 3
cob=(3)
cfi=(187)
cfn=(1008)
calls=1 80 
0 32
0 1
0 7
cob=(3)
cfi=(188)
cfn=(1016)
calls=1 368 
0 23
0 1
0 15
cfn=(1824) __cxa_thread_atexit
calls=1 0 
0 2273
0 39
cfn=(964)
calls=1 0 
0 51
0 3

fn=(1824)
0 6
cob=(3)
cfi=(210)
cfn=(1830)
calls=2 101 
0 1862
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 832
0 6
0 4

fn=(1858) unsigned long GC::replenish_pool<GCUpvalue>()
0 13
cfn=(1582)
calls=1 0 
0 725
0 208
cfn=(964)
calls=1 0 
0 51
0 6

fn=(1878) GCNativeRoot::~GCNativeRoot()
0 5806080

fn=(1890) std::_Function_handler<bool (int), JitVM::know_interpreted_code(NativeCompiler&)::{lambda(int)#1}>::_M_manager(std::_Any_data&, std::_Any_data const&, std::_Manager_operation)
0 48

fn=(1902) NativeCompiler::compare_result_unused(unsigned long)
0 87

fn=(1904)
0 50
cfn=(1906) NativeCompiler::window_clear_set(NativeCompiler::ScalarPlan const*, std::vector<unsigned char, std::allocator<unsigned char> > const*) const
calls=5 0 
0 8656
0 30
cfn=(1916)
calls=5 0 
0 2284
0 30
cfn=(986)
calls=5 0 
0 484
0 20

fn=(1918)
0 270

fn=(1940) X64Emitter::alu_r_imm32(int, int, unsigned int, bool)
0 146

fn=(1950) X64Emitter::movsd_mem_x(int, int, int)
0 48
cfn=(1746)
calls=1 0 
0 62

fn=(1962)
0 24
cfn=(1740)
calls=4 0 
0 754
0 16
cfn=(1956)
calls=4 0 
0 996
0 12
cfn=(1958)
calls=4 0 
0 136
0 12
cfn=(1958)
calls=4 0 
0 136
0 12
cfn=(1958)
calls=4 0 
0 112
0 12
cfn=(1960)
calls=4 0 
0 68

fn=(1970) NativeCompiler::emit_error_check()
0 10
cfn=(1972)
calls=1 0 
0 2
0 5
cfn=(1974) X64Emitter::cmp_mem8_imm8(int, int, unsigned char)
calls=1 0 
0 107
0 3
cfn=(1944) X64Emitter::jcc_rel32_placeholder(unsigned char)
calls=1 0 
0 58
0 42
cfn=(964)
calls=1 0 
0 51
0 3

fn=(1974)
0 23
cfn=(1746)
calls=1 0 
0 62
0 22

fn=(1982)
0 69
cfn=(1984)
calls=3 0 
0 4507
0 51
cfn=(1988) zevo_exec_map(unsigned long)
calls=3 0 
0 66
0 21
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 110
0 3
0 15
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 36
0 3
0 9
cfn=(1990) zevo_exec_seal(void*, unsigned long)
calls=3 0 
0 822
0 21
cfn=(1998) unwind_registry_add(unsigned char const*, unsigned long, Win64UnwindSpec const&)
calls=3 0 
0 12768
0 39
cfn=(986)
calls=3 0 
0 279
0 27

fn=(1998)
0 39
cfn=(2000) encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)
calls=3 0 
0 10185
0 18
cob=(3)
cfi=(187)
cfn=(1008)
calls=3 80 
0 96
0 3
0 87
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 63
0 3
0 48
cfn=(2006)
calls=3 0 
0 451
0 17
cfn=(986)
calls=2 0 
0 186
0 6
cob=(3)
cfi=(188)
cfn=(1016)
calls=3 368 
0 69
0 3
0 18
cfn=(986)
calls=3 0 
0 279
0 27
cfn=(1000)
calls=1 0 
0 17
0 4
cfn=(964)
calls=1 0 
0 54
0 11
cfn=(1002)
calls=1 0 
0 6
0 5
cfn=(2036)
calls=2 0 
0 388
0 11
cfn=(964)
calls=3 0 
0 556
0 29
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 50
0 2
0 37

fn=(2000)
0 51
cfn=(964)
calls=3 0 
0 153
0 24
cfn=(964)
calls=3 0 
0 376
0 33
cfn=(986)
calls=3 0 
0 279
0 15
cfn=(964)
calls=3 0 
0 153
0 33
cfn=(986)
calls=3 0 
0 279
0 21
cfn=(964)
calls=3 0 
0 153
0 21
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 42
0 3
0 18
cfn=(986)
calls=3 0 
0 279
0 105
cfn=(2002) (anonymous namespace)::close_entry(std::vector<unsigned char, std::allocator<unsigned char> >&, unsigned long)
calls=3 0 
0 348
0 1380
cfn=(2004) void std::__introsort_loop<__gnu_cxx::__normal_iterator<encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::Step*, std::vector<encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::Step, std::allocator<encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::Step> > >, long, __gnu_cxx::__ops::_Iter_comp_iter<encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::{lambda(encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::Step const&, encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::Step const&)#1}> >(__gnu_cxx::__normal_iterator<encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::Step*, std::vector<encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::Step, std::allocator<encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::Step> > >, __gnu_cxx::__normal_iterator<encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::Step*, std::vector<encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::Step, std::allocator<encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::Step> > >, long, __gnu_cxx::__ops::_Iter_comp_iter<encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::{lambda(encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::Step const&, encode_unwind_cfi(Win64UnwindSpec const&, unsigned long, unsigned long)::Step const&)#1}>) [clone .isra.0]
calls=3 0 
0 60
0 924
cfn=(2002)
calls=3 0 
0 348
0 18
cfn=(986)
calls=3 0 
0 279
0 45
cob=(3)
cfi=(185)
cfn=(974)
calls=6 264 
0 66
0 6
0 30
cfn=(986)
calls=6 0 
0 558
0 72
cfn=(964)
calls=3 0 
0 162
0 90
cfn=(964)
calls=3 0 
0 162
0 390
cfn=(964)
calls=3 0 
0 845
0 48
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 33
0 3
0 33
cfn=(986)
calls=3 0 
0 279
0 60
cfn=(964)
calls=3 0 
0 162
0 51
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 36
0 3
0 57
cfn=(986)
calls=3 0 
0 279
0 15
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 30
0 3
0 27
cfn=(986)
calls=3 0 
0 279
0 21
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 36
0 3
0 57
cfn=(986)
calls=3 0 
0 279
0 57
cfn=(964)
calls=9 0 
0 477
0 36

fn=(2016)
0 30

fn=(2126) std::ostreambuf_iterator<char, std::char_traits<char> > std::num_put<char, std::ostreambuf_iterator<char, std::char_traits<char> > >::_M_insert_int<unsigned long>(std::ostreambuf_iterator<char, std::char_traits<char> >, std::ios_base&, char, unsigned long) const
0 34
cfn=(2128) std::__use_cache<std::__numpunct_cache<char> >::operator()(std::locale const&) const [clone .isra.0]
calls=2 0 
0 54
0 44
cfn=(2130) int std::__int_to_char<char, unsigned long>(char*, unsigned long, char const*, std::_Ios_Fmtflags, bool)
calls=2 0 
0 48
0 46
cfn=(2086)
calls=2 0 
0 276
0 26

fn=(2130)
0 48

fn=(2138) int std::__int_to_char<char, unsigned long long>(char*, unsigned long long, char const*, std::_Ios_Fmtflags, bool)
0 48

fn=(2152) zevo_exec_unmap(void*, unsigned long)
0 9
cob=(3)
cfi=(212)
cfn=(2148)
calls=3 117 
0 15
0 3

fn=(2166) StrLit::~StrLit()
0 12
cfn=(986)
calls=1 0 
0 114

fn=(2168) Ident::~Ident()
0 324
cfn=(986)
calls=27 0 
0 3078

fn=(2170) ForStmt::~ForStmt()
0 6
cfn=(2171) ForStmt::~ForStmt()'2
calls=2 0 
0 300
0 8
cfn=(986)
calls=2 0 
0 207

fn=(2171)
0 40
cfn=(2172) void (anonymous namespace)::Teardown::take<Expr>(std::unique_ptr<Expr, std::default_delete<Expr> >&) [clone .constprop.0]
calls=2 0 
0 60
0 4
cfn=(2172)
calls=2 0 
0 60
0 4
cfn=(2172)
calls=2 0 
0 36
0 96

fn=(2180) FuncExpr::~FuncExpr()
0 24
cfn=(2181) FuncExpr::~FuncExpr()'2
calls=8 0 
0 2806
0 32
cfn=(986)
calls=8 0 
0 912

fn=(2181)
0 252
cfn=(2182)
calls=8 0 
0 240
0 198
cfn=(986)
calls=8 0 
0 912
0 184
cfn=(986)
calls=8 0 
0 912
0 108

fn=(2186) ArrayLit::~ArrayLit()
0 40
cfn=(986)
calls=1 0 
0 114

fn=(2266)
0 18

fn=(2274) std::basic_ostream<wchar_t, std::char_traits<wchar_t> >::flush()
0 39
cfn=(2276) std::basic_ostream<wchar_t, std::char_traits<wchar_t> >::sentry::sentry(std::basic_ostream<wchar_t, std::char_traits<wchar_t> >&)
calls=3 0 
0 200
0 21
cfn=(2278)
calls=3 0 
0 204
0 25
cfn=(2270) std::uncaught_exception()
calls=1 0 
0 14
0 7
cfn=(2278)
calls=1 0 
0 68
0 17

fn=(2275) std::basic_ostream<wchar_t, std::char_traits<wchar_t> >::flush()'2
0 13
cfn=(2277) std::basic_ostream<wchar_t, std::char_traits<wchar_t> >::sentry::sentry(std::basic_ostream<wchar_t, std::char_traits<wchar_t> >&)'2
calls=1 0 
0 23
0 7
cfn=(2278)
calls=1 0 
0 68
0 13

fn=(1714) X64Emitter::sub_r_imm8(int, signed char)
0 330
cfn=(964)
calls=6 0 
0 324
0 54
cob=(3)
cfi=(185)
cfn=(974)
calls=6 264 
0 72
0 6
0 24
cfn=(986)
calls=6 0 
0 558
0 72

fn=(604) std::locale::_S_initialize()
0 240
cfn=(606) std::locale::_S_initialize_once()
calls=1 0 
0 40911

fn=(610)
0 21

fn=(710)
0 15
cfn=(610)
calls=1 0 
0 3
0 4
cfn=(712) std::__timepunct<wchar_t>::_M_initialize_timepunct(__locale_struct*)
calls=1 0 
0 164
0 4

fn=(714)
0 13
cfn=(614)
calls=1 0 
0 15
0 2
cfn=(610)
calls=1 0 
0 3
0 5

fn=(730) std::moneypunct<wchar_t, true>::_M_initialize_moneypunct(__locale_struct*, char const*)
0 102

fn=(750)
0 2368
cfn=(766) __cxxabiv1::__si_class_type_info::__do_dyncast(long, __cxxabiv1::__class_type_info::__sub_kind, __cxxabiv1::__class_type_info const*, void const*, __cxxabiv1::__class_type_info const*, void const*, __cxxabiv1::__class_type_info::__dyncast_result&) const
calls=58 0 
0 2146
cfn=(752) __cxxabiv1::__vmi_class_type_info::__do_dyncast(long, __cxxabiv1::__class_type_info::__sub_kind, __cxxabiv1::__class_type_info const*, void const*, __cxxabiv1::__class_type_info const*, void const*, __cxxabiv1::__class_type_info::__dyncast_result&) const
calls=16 0 
0 2107
0 1258

fn=(762)
0 40
cfn=(644)
calls=8 0 
0 48
0 88
cfn=(750)
calls=8 0 
0 1072
0 32

fn=(794)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(804)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(820)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(844)
0 9
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 7
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(890)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(914)
0 7
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 4
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(1034)
0 132

fn=(1120)
0 9
cfn=(1122)
calls=1 0 
0 248
0 4

fn=(1266) Parser::parse_unary()
0 270
cfn=(1238)
calls=27 0 
0 702
0 216
cfn=(1268) Parser::parse_primary()
calls=27 0 
0 69001
0 189

fn=(1267) Parser::parse_unary()'2
0 320
cfn=(1238)
calls=32 0 
0 832
0 256
cfn=(1269) Parser::parse_primary()'2
calls=32 0 
0 46960
0 224

fn=(1290)
0 154
cfn=(1272)
calls=14 0 
0 406
0 56
cfn=(1238)
calls=14 0 
0 364
0 152
cfn=(1292)
calls=11 0 
0 57628
0 121
cfn=(1272)
calls=3 0 
0 87
0 21
cfn=(1304)
calls=3 0 
0 10982
0 6
cfn=(1248)
calls=3 0 
0 165
0 15
cfn=(1314)
calls=3 0 
0 1196
0 18

fn=(1296)
0 195
cfn=(1298) std::from_chars(char const*, char const*, double&, std::chars_format)
calls=13 0 
0 1425
0 156

fn=(1326) TypeChecker::check(ZevoBlock const*, std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > const&)
0 24
cfn=(1328)
calls=1 0 
0 492
0 15
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 763
0 5
0 104
cfn=(1334)
calls=1 0 
0 3262
0 4
cfn=(1348) TypeChecker::names_begin(ZevoBlock const*, std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > const&)
calls=1 0 
0 8344
0 9
cfn=(1362)
calls=1 0 
0 11121
0 32
cfn=(1362)
calls=8 0 
0 59551
0 75
cfn=(964)
calls=1 0 
0 188
0 5

fn=(1366)
0 238
cfn=(1404)
calls=2 0 
0 46
0 24
cfn=(1406)
calls=4 0 
0 115
0 25
cfn=(1378)
calls=1 0 
0 524

fn=(1434) TypeChecker::check_typed_call(CallExpr const*)
0 70
cfn=(964)
calls=2 0 
0 242
0 78
cfn=(1393)
calls=2 0 
0 551
0 5
cfn=(1393)
calls=1 0 
0 3512
0 54
cfn=(1436) TypeChecker::apply_signature(CallExpr const*, std::vector<TypeAnnot, std::allocator<TypeAnnot> > const&)
calls=3 0 
0 865
0 38
cfn=(986)
calls=2 0 
0 186
0 79

fn=(1436)
0 42
cfn=(1428)
calls=3 0 
0 529
0 115
cfn=(1442) TypeChecker::compatible(TypeAnnot const&, TypeAnnot const&) const
calls=2 0 
0 38
0 10
cfn=(1442)
calls=1 0 
0 19
0 112

fn=(1440) TypeChecker::require_number(TypeAnnot const&, int, std::basic_string_view<char, std::char_traits<char> >, std::basic_string_view<char, std::char_traits<char> >, std::basic_string_view<char, std::char_traits<char> >, std::basic_string_view<char, std::char_traits<char> >)
0 242

fn=(1454) JitChunk::clear()
0 51
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 12
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 11

fn=(1512)
0 60
cfn=(1514)
calls=3 0 
0 31814
0 9
cfn=(1520)
calls=3 0 
0 25
0 33
cfn=(1540)
calls=3 0 
0 150
0 21
cfn=(1552)
calls=3 0 
0 2438
0 36
cfn=(1548)
calls=3 0 
0 9

fn=(1522) CompilerEnv::define_local(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, unsigned short)
0 224
cfn=(1524)
calls=16 0 
0 6661
0 687
cob=(3)
cfi=(185)
cfn=(974)
calls=4 264 
0 62
0 4
0 285
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 14
0 1
0 96
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 17
0 1
0 23
cfn=(986)
calls=1 0 
0 93
0 31
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 31
0 2
0 118
cfn=(964)
calls=3 0 
0 687
0 317
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 45
0 3
0 74
cfn=(986)
calls=3 0 
0 279
0 185
cfn=(964)
calls=13 0 
0 1572
0 96
cfn=(964)
calls=2 0 
0 322
0 16

fn=(1526)
0 208
cfn=(964)
calls=13 0 
0 702
0 65
cob=(3)
cfi=(175)
cfn=(886)
calls=13 167 
0 234
0 13
0 247

fn=(1552)
0 168
cfn=(1404)
calls=14 0 
0 322
0 181
cfn=(1538)
calls=14 0 
0 476
0 70
cfn=(1544)
calls=14 0 
0 658
0 109
cfn=(1522)
calls=1 0 
0 722
0 38
cfn=(1554)
calls=12 0 
0 7071
0 108
cfn=(1540)
calls=12 0 
0 600
0 45
cfn=(1540)
calls=1 0 
0 50
0 3

fn=(1562)
0 432
cfn=(1342)
calls=27 0 
0 572
0 488
cfn=(1382)
calls=3 0 
0 690
0 215

fn=(1564)
0 272
cfn=(1566)
calls=17 0 
0 1959
0 1340
cfn=(986)
calls=1 0 
0 136
0 16
cfn=(964)
calls=1 0 
0 360
0 8

fn=(1580) unsigned long GC::replenish_pool<GCString>()
0 13
cfn=(1582)
calls=1 0 
0 1519
0 208
cfn=(964)
calls=1 0 
0 51
0 6

fn=(1630)
0 15

fn=(1640)
0 2026
cfn=(1642)
calls=1 0 
0 635533
0 97
cfn=(964)
calls=1 0 
0 184
0 25
cfn=(964)
calls=1 0 
0 381
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 91
0 1
0 19
cfn=(964)
calls=1 0 
0 324
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 25
0 1
0 9
cfn=(964)
calls=1 0 
0 545
0 218

fn=(1646)
0 98
cfn=(1648)
calls=14 0 
0 798
0 182

fn=(1654)
0 36
cfn=(1658) void std::__merge_adaptive<__gnu_cxx::__normal_iterator<std::pair<unsigned long, unsigned long>*, std::vector<std::pair<unsigned long, unsigned long>, std::allocator<std::pair<unsigned long, unsigned long> > > >, long, std::pair<unsigned long, unsigned long>*, __gnu_cxx::__ops::_Iter_comp_iter<zevo::vm::(anonymous namespace)::innermost_frames(JitChunk const&, unsigned long)::{lambda(auto:1 const&, auto:2 const&)#2}> >(__gnu_cxx::__normal_iterator<std::pair<unsigned long, unsigned long>*, std::vector<std::pair<unsigned long, unsigned long>, std::allocator<std::pair<unsigned long, unsigned long> > > >, __gnu_cxx::__normal_iterator<std::pair<unsigned long, unsigned long>*, std::vector<std::pair<unsigned long, unsigned long>, std::allocator<std::pair<unsigned long, unsigned long> > > >, __gnu_cxx::__normal_iterator<std::pair<unsigned long, unsigned long>*, std::vector<std::pair<unsigned long, unsigned long>, std::allocator<std::pair<unsigned long, unsigned long> > > >, long, long, std::pair<unsigned long, unsigned long>*, long, __gnu_cxx::__ops::_Iter_comp_iter<zevo::vm::(anonymous namespace)::innermost_frames(JitChunk const&, unsigned long)::{lambda(auto:1 const&, auto:2 const&)#2}>) [clone .isra.0]
calls=1 0 
0 244
0 11
cfn=(1656) void std::__merge_sort_with_buffer<__gnu_cxx::__normal_iterator<std::pair<unsigned long, unsigned long>*, std::vector<std::pair<unsigned long, unsigned long>, std::allocator<std::pair<unsigned long, unsigned long> > > >, std::pair<unsigned long, unsigned long>*, __gnu_cxx::__ops::_Iter_comp_iter<zevo::vm::(anonymous namespace)::innermost_frames(JitChunk const&, unsigned long)::{lambda(auto:1 const&, auto:2 const&)#2}> >(__gnu_cxx::__normal_iterator<std::pair<unsigned long, unsigned long>*, std::vector<std::pair<unsigned long, unsigned long>, std::allocator<std::pair<unsigned long, unsigned long> > > >, __gnu_cxx::__normal_iterator<std::pair<unsigned long, unsigned long>*, std::vector<std::pair<unsigned long, unsigned long>, std::allocator<std::pair<unsigned long, unsigned long> > > >, std::pair<unsigned long, unsigned long>*, __gnu_cxx::__ops::_Iter_comp_iter<zevo::vm::(anonymous namespace)::innermost_frames(JitChunk const&, unsigned long)::{lambda(auto:1 const&, auto:2 const&)#2}>) [clone .isra.0]
calls=1 0 
0 200
0 4
cfn=(1656)
calls=1 0 
0 144
0 1

fn=(1660)
0 8324
cfn=(964)
calls=4 0 
0 216
0 20
cob=(3)
cfi=(175)
cfn=(886)
calls=4 167 
0 40
0 4
0 80
cfn=(964)
calls=4 0 
0 1768
0 20
cob=(3)
cfi=(175)
cfn=(886)
calls=4 167 
0 11008
0 4
0 36
cfn=(964)
calls=4 0 
0 1616
0 20
cob=(3)
cfi=(175)
cfn=(886)
calls=4 167 
0 21824
0 4
0 10164
cfn=(1648)
calls=680 0 
0 39252
0 9560
cfn=(964)
calls=4 0 
0 546
0 48
cob=(3)
cfi=(175)
cfn=(886)
calls=4 167 
0 48
0 4
0 55904
cob=(3)
cfi=(175)
cfn=(886)
calls=1464 167 
0 14640
0 1464
0 208404
cob=(3)
cfi=(165)
cfn=(700)
calls=2040 80 
0 41548
0 2040
0 9720
cob=(3)
cfi=(185)
cfn=(974)
calls=940 264 
0 9400
0 940
0 10124
cfn=(986)
calls=4 0 
0 372
0 36
cfn=(986)
calls=4 0 
0 701
0 48
cfn=(986)
calls=4 0 
0 692
0 4320
cob=(3)
cfi=(175)
cfn=(886)
calls=300 167 
0 3000
0 300
0 12240
cob=(3)
cfi=(185)
cfn=(974)
calls=2040 264 
0 20400
0 2040
0 5832
cob=(3)
cfi=(175)
cfn=(886)
calls=276 167 
0 2760
0 276
0 2180
cfn=(964)
calls=4 0 
0 1854
0 20
cob=(3)
cfi=(175)
cfn=(886)
calls=4 167 
0 10944
0 4
0 68

fn=(1750)
0 126

fn=(1758) JitVM::push_frame(int)
0 28052847

fn=(1772)
0 13
cfn=(1582)
calls=1 0 
0 756
0 208
cfn=(964)
calls=1 0 
0 51
0 6

fn=(1888) std::_Function_handler<bool (JitMethodInfo const*), JitVM::know_interpreted_code(NativeCompiler&)::{lambda(JitMethodInfo const*)#2}>::_M_manager(std::_Any_data&, std::_Any_data const&, std::_Manager_operation)
0 48

fn=(1952) NativeCompiler::add_cold(std::vector<unsigned long, std::allocator<unsigned long> >, std::function<void ()>)
0 95
cfn=(964)
calls=1 0 
0 54
0 11

fn=(2018)
0 60
cfn=(964)
calls=3 0 
0 162
0 36
cfn=(1342)
calls=3 0 
0 109
0 54
cfn=(2020) std::_Hashtable<int, std::pair<int const, std::unique_ptr<NativeFunc, std::default_delete<NativeFunc> > >, std::allocator<std::pair<int const, std::unique_ptr<NativeFunc, std::default_delete<NativeFunc> > > >, std::__detail::_Select1st, std::equal_to<int>, std::hash<int>, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<false, false, true> >::_M_rehash(unsigned long, unsigned long const&)
calls=1 0 
0 113
0 37

fn=(2032)
0 132
cfn=(1746)
calls=4 0 
0 648
0 160
cfn=(964)
calls=2 0 
0 108
0 18
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 22
0 2
0 8
cfn=(986)
calls=2 0 
0 186
0 24

fn=(2046) zevo_jit_make_lambda
0 18330
cfn=(1762) JitVM::make_closure(JitInst const&, CallFrame const&, Value*)
calls=470 0 
0 176640
0 6580

fn=(2056) GC::raise_heap_bytes_pressure()
0 66

fn=(2058)
0 28
cfn=(2060) GC::run_gc(void (*)(GCMarker&, void*), void*)
calls=4 0 
0 336731
0 24

fn=(2060)
0 80
cfn=(2062)
calls=4 0 
0 6511
0 81
cfn=(964)
calls=1 0 
0 54
0 7
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 10
0 1
0 47
cfn=(2064)
calls=4 0 
0 182
0 318
cfn=(2068) GCMarker::push_children(GCObject*)
calls=60 0 
0 177593
0 4142
cfn=(1584)
calls=256 0 
0 5376
0 5757
cfn=(1584)
calls=256 0 
0 5376
0 10934
cfn=(988)
calls=335 0 
0 59128
0 4055
cfn=(1584)
calls=256 0 
0 5376
0 41096
cfn=(1584)
calls=256 0 
0 5376
0 3808
cfn=(1000)
calls=1 0 
0 17
0 6
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 4
cfn=(1000)
calls=1 0 
0 17
0 6
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 52
cfn=(1000)
calls=1 0 
0 17
0 6
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 29
cfn=(1000)
calls=1 0 
0 17
0 6
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 12
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 10
0 1
0 8
cfn=(964)
calls=1 0 
0 825
0 58

fn=(2064)
0 3763
cfn=(964)
calls=5 0 
0 267
0 138
cob=(3)
cfi=(185)
cfn=(974)
calls=4 264 
0 44
0 4
0 16
cfn=(986)
calls=4 0 
0 372
0 29

fn=(2076)
0 76
cfn=(2078)
calls=3 0 
0 590

fn=(2082)
0 43

fn=(2120)
0 28
cfn=(1128)
calls=2 0 
0 46
0 30
cfn=(2124) std::num_put<char, std::ostreambuf_iterator<char, std::char_traits<char> > >::do_put(std::ostreambuf_iterator<char, std::char_traits<char> >, std::ios_base&, char, unsigned long) const
calls=1 0 
0 267
0 9
cfn=(2124)
calls=1 0 
0 267
0 47
cfn=(2122) std::ctype<char>::_M_widen_init() const
calls=1 0 
0 773
0 6

fn=(2128)
0 32
cfn=(644)
calls=4 0 
0 24
0 52

fn=(2136) std::ostreambuf_iterator<char, std::char_traits<char> > std::num_put<char, std::ostreambuf_iterator<char, std::char_traits<char> > >::_M_insert_int<unsigned long long>(std::ostreambuf_iterator<char, std::char_traits<char> >, std::ios_base&, char, unsigned long long) const
0 34
cfn=(2128)
calls=2 0 
0 54
0 44
cfn=(2138)
calls=2 0 
0 48
0 46
cfn=(2086)
calls=2 0 
0 276
0 26

fn=(2174) AssignStmt::~AssignStmt()
0 616
cfn=(986)
calls=11 0 
0 1254
0 77

fn=(2184) ReturnStmt::~ReturnStmt()
0 528
cfn=(986)
calls=11 0 
0 1254
0 88

fn=(2194) GC::shutdown()
0 25
cfn=(986)
calls=1 0 
0 136
0 459
cfn=(986)
calls=3 0 
0 342
0 25
cfn=(2196) operator delete(void*, std::align_val_t)
calls=1 0 
0 21602
0 13
cfn=(986)
calls=1 0 
0 112
0 2712
cfn=(988)
calls=78 0 
0 14031
0 91
cfn=(2196)
calls=1 0 
0 177
0 13
cfn=(986)
calls=1 0 
0 112
0 7365
cfn=(2196)
calls=1 0 
0 338
0 13
cfn=(986)
calls=1 0 
0 112
0 19
cfn=(2196)
calls=1 0 
0 312
0 12
cfn=(986)
calls=1 0 
0 112
0 49
cfn=(986)
calls=1 0 
0 93
0 9
cfn=(986)
calls=1 0 
0 114
0 953

fn=(2226)
0 32
cfn=(986)
calls=2 0 
0 226
0 4

fn=(2232)
0 4

fn=(2234)
0 4

fn=(2256)
0 2

fn=(2262)
0 2

fn=(586) get_available_features.constprop.0
0 217
cfn=(588) set_cpu_feature.constprop.0
calls=1 0 
0 12
0 7
cfn=(588)
calls=1 0 
0 9
0 3
cfn=(588)
calls=1 0 
0 9
0 7
cfn=(588)
calls=1 0 
0 12
0 5
cfn=(588)
calls=1 0 
0 9
0 3
cfn=(588)
calls=1 0 
0 9
0 3
cfn=(588)
calls=1 0 
0 9
0 24
cfn=(588)
calls=1 0 
0 9
0 6
cfn=(588)
calls=1 0 
0 9
0 9
cfn=(588)
calls=1 0 
0 9
0 3
cfn=(588)
calls=1 0 
0 9
0 3
cfn=(588)
calls=1 0 
0 12
0 7
cfn=(588)
calls=1 0 
0 9
0 1

fn=(606)
0 11
cfn=(608)
calls=1 0 
0 40888
0 9
cfn=(734) std::locale::locale(std::locale::_Impl*)
calls=1 0 
0 3

fn=(614)
0 70
cob=(3)
cfi=(154)
cfn=(622)
calls=14 139 
0 945
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 979
0 18
0 56

fn=(628)
0 5
cfn=(630)
calls=1 0 
0 807

fn=(720) std::moneypunct<char, false>::_M_initialize_moneypunct(__locale_struct*, char const*)
0 113

fn=(734)
0 3

fn=(768)
0 40
cfn=(644)
calls=8 0 
0 48
0 88
cfn=(750)
calls=8 0 
0 688
0 32

fn=(776)
0 32
cfn=(778) bool std::has_facet<std::ctype<wchar_t> >(std::locale const&)
calls=4 0 
0 456
0 16
cfn=(780) std::ctype<wchar_t> const& std::use_facet<std::ctype<wchar_t> >(std::locale const&)
calls=4 0 
0 448
0 12
cfn=(782)
calls=4 0 
0 456
0 16
cfn=(784)
calls=4 0 
0 448
0 12
cfn=(786) bool std::has_facet<std::num_get<wchar_t, std::istreambuf_iterator<wchar_t, std::char_traits<wchar_t> > > >(std::locale const&)
calls=4 0 
0 456
0 16
cfn=(788) std::num_get<wchar_t, std::istreambuf_iterator<wchar_t, std::char_traits<wchar_t> > > const& std::use_facet<std::num_get<wchar_t, std::istreambuf_iterator<wchar_t, std::char_traits<wchar_t> > > >(std::locale const&)
calls=4 0 
0 448
0 20

fn=(778)
0 20
cfn=(644)
calls=4 0 
0 24
0 48
cfn=(750)
calls=4 0 
0 344
0 20

fn=(834)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(842)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(846)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(912)
0 50

fn=(960) (anonymous namespace)::run_main(int, char**)
0 12
cfn=(962) zevo::cli::command_line_args[abi:cxx11](int, char**)
calls=1 0 
0 2438
0 4
cfn=(976) ZevoStd::set_runtime_executable(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=1 0 
0 4983
0 2
cob=(3)
cfi=(189)
cfn=(1024)
calls=1 34 
0 336
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 792
0 5
0 3
cfn=(1026)
calls=1 0 
0 2
0 2
cfn=(1028) ZevoStd::plugin_policy_capture_at_startup()
calls=1 0 
0 652
0 1
cfn=(1042) zevo::cli::message_language[abi:cxx11]()
calls=1 0 
0 122
0 17
cob=(3)
cfi=(189)
cfn=(1024)
calls=1 34 
0 336
0 1
0 33
cfn=(1044) zevo::cli::parse_options(std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > const&, zevo::cli::EngineOptions&, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&)
calls=1 0 
0 3489
0 4
cfn=(2190) zevo::cli::EngineOptions::~EngineOptions()
calls=1 0 
0 146
0 2
cfn=(2192)
calls=1 0 
0 388
0 11
cob=(3)
cfi=(189)
cfn=(1024)
calls=1 34 
0 386
0 1
0 25
cfn=(1056)
calls=1 0 
0 2685619135
0 4

fn=(964)
0 26640
cob=(3)
cfi=(168)
cfn=(898)
calls=3330 3281 
0 641249
0 3330
0 13320

fn=(1038)
0 1260
cob=(3)
cfi=(190)
cfn=(1064)
calls=5 68 
0 90
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 806
0 9
0 730
cob=(3)
cfi=(190)
cfn=(1064)
calls=24 68 
0 432
0 24
0 620
cfn=(1066) std::filesystem::__cxx11::path::_List::reserve(int, bool)
calls=5 0 
0 876
0 157
cfn=(1068)
calls=34 0 
0 1427
0 68
cfn=(1034)
calls=34 0 
0 102
0 876

fn=(1042)
0 11
cfn=(1000)
calls=1 0 
0 17
0 6
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 5

fn=(1164)
0 76
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 15
0 1
0 6

fn=(1166)
0 52
cfn=(1156)
calls=2 0 
0 26
0 16

fn=(1248)
0 1540

fn=(1260) Parser::parse_and(bool)
0 299
cfn=(1262)
calls=23 0 
0 75595
0 138
cfn=(1238)
calls=23 0 
0 598
0 322

fn=(1261) Parser::parse_and(bool)'2
0 312
cfn=(1263)
calls=24 0 
0 55659
0 144
cfn=(1238)
calls=24 0 
0 624
0 336

fn=(1282)
0 756
cfn=(1238)
calls=42 0 
0 1092
0 12
cfn=(1238)
calls=4 0 
0 104
0 448
cfn=(1272)
calls=4 0 
0 116
0 24
cfn=(1318) Parser::parse_member(std::unique_ptr<Expr, std::default_delete<Expr> >&, bool, int, int&)
calls=4 0 
0 28730
0 592

fn=(1283) Parser::parse_postfix(std::unique_ptr<Expr, std::default_delete<Expr> >, int)'2
0 306
cfn=(1238)
calls=17 0 
0 442
0 408

fn=(1284)
0 156
cfn=(964)
calls=12 0 
0 2252
0 460
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 17
0 1
0 182
cob=(3)
cfi=(185)
cfn=(974)
calls=12 264 
0 204
0 12
0 24

fn=(1306) (anonymous namespace)::make_call(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, std::vector<std::unique_ptr<Expr, std::default_delete<Expr> >, std::allocator<std::unique_ptr<Expr, std::default_delete<Expr> > > >&, int)
0 126
cfn=(964)
calls=9 0 
0 1690
0 451
cob=(3)
cfi=(185)
cfn=(974)
calls=7 264 
0 97
0 7
0 68
cob=(3)
cfi=(185)
cfn=(974)
calls=9 264 
0 126
0 9
0 9

fn=(1324)
0 50
cfn=(1326)
calls=1 0 
0 84006
0 6
cfn=(1446) zevo_colour(char const*)
calls=1 0 
0 5
0 8
cfn=(1448)
calls=1 0 
0 4051
0 9

fn=(1344)
0 1982

fn=(1378)
0 288
cfn=(1380) std::__detail::_Map_base<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true>, true>::operator[](std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=16 0 
0 6248
0 778
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 45
0 3
0 28
cfn=(964)
calls=16 0 
0 998
0 101
cfn=(986)
calls=3 0 
0 279
0 124
cob=(3)
cfi=(185)
cfn=(974)
calls=4 264 
0 62
0 4
0 226

fn=(1414)
0 183
cfn=(986)
calls=1 0 
0 93
0 57
cob=(3)
cfi=(175)
cfn=(886)
calls=11 167 
0 138
0 11
0 79
cfn=(986)
calls=1 0 
0 93
0 99
cob=(3)
cfi=(175)
cfn=(886)
calls=11 167 
0 132
0 11
0 218
cfn=(986)
calls=13 0 
0 1209
0 81
cob=(3)
cfi=(175)
cfn=(886)
calls=11 167 
0 198
0 11
0 99
cfn=(986)
calls=11 0 
0 1023
0 243
cfn=(986)
calls=10 0 
0 930
0 152
cfn=(986)
calls=11 0 
0 1023
0 53

fn=(1444) TypeChecker::infer_receiver(Expr const*, bool)
0 15
cfn=(1398)
calls=3 0 
0 4018

fn=(1445) TypeChecker::infer_receiver(Expr const*, bool)'2
0 5
cfn=(1399)
calls=1 0 
0 360

fn=(1446)
0 5

fn=(1472)
0 18
cfn=(1034)
calls=1 0 
0 3
0 12
cfn=(1456)
calls=1 0 
0 3
0 4
cfn=(1474) std::filesystem::__cxx11::path::has_root_directory() const
calls=1 0 
0 60
0 5
cfn=(1480) std::filesystem::__cxx11::path::operator=(std::filesystem::__cxx11::path const&)
calls=1 0 
0 844
0 1

fn=(1488) std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::_M_assign(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
0 37
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 11
0 1
0 2

fn=(1548)
0 96

fn=(1598)
0 16
cfn=(964)
calls=2 0 
0 185
0 49
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 14
0 1
0 2

fn=(1602)
0 202
cfn=(986)
calls=4 0 
0 372
0 36
cfn=(986)
calls=4 0 
0 372
0 186
cfn=(986)
calls=4 0 
0 372
0 60
cob=(3)
cfi=(175)
cfn=(886)
calls=4 167 
0 48
0 4
0 96

fn=(1606)
0 40

fn=(1608) JitCompiler::close_loop()
0 34
cfn=(1606)
calls=2 0 
0 20
0 38

fn=(1614) void std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> >::_M_assign<std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> > const&, std::__detail::_AllocNode<std::allocator<std::__detail::_Hash_node<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int>, true> > > >(std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> > const&, std::__detail::_AllocNode<std::allocator<std::__detail::_Hash_node<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, int>, true> > > const&) [clone .isra.0]
0 34
cfn=(964)
calls=2 0 
0 376
0 54
cfn=(964)
calls=2 0 
0 376
0 671
cfn=(964)
calls=23 0 
0 4324
0 221
cob=(3)
cfi=(185)
cfn=(974)
calls=22 264 
0 309
0 22
0 62
cfn=(964)
calls=2 0 
0 108
0 10
cob=(3)
cfi=(175)
cfn=(886)
calls=2 167 
0 43
0 2
0 18
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 28
0 2
0 4

fn=(1636)
0 13
cfn=(964)
calls=1 0 
0 188
0 9
cfn=(1578)
calls=1 0 
0 86
0 9

fn=(1670)
0 83
cfn=(1672)
calls=1 0 
0 11
0 12
cfn=(1672)
calls=1 0 
0 11
0 105
cfn=(1644)
calls=9 0 
0 117
0 180
cfn=(1644)
calls=9 0 
0 117
0 2463

fn=(1674)
0 12
cfn=(1676)
calls=1 0 
0 39
0 2
cfn=(1678) std::_Hashtable<JitMethodInfo const*, std::pair<JitMethodInfo const* const, std::unique_ptr<NativeFunc, std::default_delete<NativeFunc> > >, std::allocator<std::pair<JitMethodInfo const* const, std::unique_ptr<NativeFunc, std::default_delete<NativeFunc> > > >, std::__detail::_Select1st, std::equal_to<JitMethodInfo const*>, std::hash<JitMethodInfo const*>, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<false, false, true> >::clear()
calls=1 0 
0 39
0 8
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 4
cfn=(1680)
calls=1 0 
0 41
0 8
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 10
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 10
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 10
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 15

fn=(1696)
0 89

fn=(1728)
0 94
cfn=(1924) NativeCompiler::jumps_land_on(unsigned long)
calls=8 0 
0 685
0 32

fn=(1740)
0 3330
cfn=(964)
calls=2 0 
0 108
0 24
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 42
0 2
0 20
cfn=(986)
calls=2 0 
0 186
0 226

fn=(1742)
0 345
cfn=(964)
calls=2 0 
0 108
0 20
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 22
0 2
0 12
cfn=(986)
calls=2 0 
0 186
0 10

fn=(1762)
0 65655
cfn=(1764)
calls=1681 0 
0 202752
0 9
cfn=(1764)
calls=3 0 
0 1646
0 71926
cfn=(1856) GCUpvalue* GC::allocate<GCUpvalue, Value*&>(Value*&)
calls=721 0 
0 44100
0 26449
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 38
0 3
0 72
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 12
0 1
0 11
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(1822)
calls=1 0 
0 46
0 21
cfn=(964)
calls=2 0 
0 327
0 12

fn=(1796) ZevoStd::string_layout_builtin_entries()
0 6

fn=(1810) ZevoStd::encoding_builtin_entries()
0 6

fn=(1860) JitVM::close_upvalues(Value const*)
0 259

fn=(1868) GCNativeRoot::GCNativeRoot(GCObject*)
0 5811835
cfn=(1000)
calls=1 0 
0 17
0 6
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 1920055
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 12
0 1
0 4
cfn=(986)
calls=1 0 
0 93
0 13
cfn=(964)
calls=2 0 
0 246
0 8

fn=(1872) JitVM::function_frame_regs(JitChunk const&, JitFuncInfo const&)
0 74807568

fn=(1876) JitVM::release_exec(zevo::vm::ExecCode*)
0 9350951

fn=(1886)
0 26

fn=(1990)
0 9
cob=(3)
cfi=(212)
cfn=(1996)
calls=3 117 
0 15
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 779
0 7
0 12

fn=(2012)
0 81

fn=(2034) Value ZevoStd::bound_builtin<ZevoStd::EntryName<7ul>{char [7]{(char)108, (char)101, (char)110, (char)103, (char)116, (char)104}}, &ZevoStd::b_length, 1, 1>(Value const*, int, int)
0 7200

fn=(2190)
0 32
cfn=(986)
calls=1 0 
0 114

fn=(2192)
0 37
cfn=(986)
calls=2 0 
0 228
0 16
cfn=(986)
calls=1 0 
0 114
0 7

fn=(2200) __gnu_cxx::stdio_sync_filebuf<char, std::char_traits<char> >::sync()
0 18
cob=(3)
cfi=(218)
cfn=(2206)
calls=6 33 
0 503
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 731
0 10

fn=(1710)
0 48
cfn=(1712) X64Emitter::push_r(int)
calls=6 0 
0 582
0 18
cfn=(1712)
calls=6 0 
0 2780
0 18
cfn=(1712)
calls=6 0 
0 1344
0 24
cfn=(1714)
calls=6 0 
0 1440
0 36
cfn=(1720)
calls=6 0 
0 312
0 24
cfn=(1720)
calls=6 0 
0 312
0 42
cfn=(1720)
calls=6 0 
0 1297
0 4
cfn=(1716)
calls=1 0 
0 51
0 4
cfn=(1718) X64Emitter::mov_rsp_disp8_r(signed char, int)
calls=1 0 
0 246
0 1

fn=(1712)
0 618
cfn=(964)
calls=12 0 
0 612
0 108
cob=(3)
cfi=(185)
cfn=(974)
calls=12 264 
0 186
0 12
0 48
cfn=(986)
calls=12 0 
0 1116
0 318
cfn=(964)
calls=6 0 
0 548
0 60
cob=(3)
cfi=(185)
cfn=(974)
calls=6 264 
0 90
0 6
0 36
cfn=(986)
calls=6 0 
0 558
0 54
cfn=(964)
calls=6 0 
0 306
0 30

fn=(1722)
0 72
cob=(3)
cfi=(189)
cfn=(1024)
calls=6 34 
0 2016
0 6
0 90
cob=(3)
cfi=(189)
cfn=(1024)
calls=6 34 
0 2016
0 6
0 52

fn=(602)
0 210
cfn=(604)
calls=30 0 
0 41151
0 300

fn=(652)
0 113

fn=(656)
0 11
cfn=(614)
calls=1 0 
0 15
0 138

fn=(660)
0 13
cfn=(614)
calls=1 0 
0 15
0 7
cfn=(662) std::ctype<wchar_t>::_M_initialize_ctype()
calls=1 0 
0 21928

fn=(704)
0 350

fn=(706)
0 102

fn=(708)
0 102

fn=(716)
0 23
cfn=(718)
calls=1 0 
0 414
0 8
cfn=(644)
calls=1 0 
0 15
0 7
cfn=(614)
calls=1 0 
0 15
0 7
cfn=(644)
calls=1 0 
0 15
0 12
cfn=(720)
calls=1 0 
0 113
0 7
cfn=(644)
calls=1 0 
0 15
0 13
cfn=(722)
calls=1 0 
0 113
0 7
cfn=(644)
calls=1 0 
0 15
0 12
cfn=(644)
calls=1 0 
0 15
0 12
cfn=(644)
calls=1 0 
0 15
0 12
cfn=(644)
calls=1 0 
0 15
0 6
cfn=(724) std::messages<char>::messages(unsigned long)
calls=1 0 
0 38
0 7
cfn=(644)
calls=1 0 
0 15
0 16
cfn=(726) std::numpunct<wchar_t>::_M_initialize_numpunct(__locale_struct*)
calls=1 0 
0 350
0 7
cfn=(644)
calls=1 0 
0 15
0 7
cfn=(614)
calls=1 0 
0 15
0 7
cfn=(644)
calls=1 0 
0 15
0 13
cfn=(728)
calls=1 0 
0 102
0 7
cfn=(644)
calls=1 0 
0 15
0 13
cfn=(730)
calls=1 0 
0 102
0 7
cfn=(644)
calls=1 0 
0 15
0 12
cfn=(644)
calls=1 0 
0 15
0 12
cfn=(644)
calls=1 0 
0 15
0 12
cfn=(644)
calls=1 0 
0 15
0 6
cfn=(732) std::messages<wchar_t>::messages(unsigned long)
calls=1 0 
0 38
0 6
cfn=(644)
calls=1 0 
0 15
0 4
cfn=(644)
calls=1 0 
0 6
0 4
cfn=(644)
calls=1 0 
0 6
0 4
cfn=(644)
calls=1 0 
0 6
0 5
cfn=(644)
calls=1 0 
0 6
0 4
cfn=(644)
calls=1 0 
0 6
0 5
cfn=(644)
calls=1 0 
0 6
0 10

fn=(738) std::basic_ios<char, std::char_traits<char> >::init(std::basic_streambuf<char, std::char_traits<char> >*)
0 56
cfn=(740)
calls=8 0 
0 584
0 24
cfn=(746)
calls=8 0 
0 7187
0 104

fn=(752)
0 896
cob=(3)
cfi=(167)
cfn=(760)
calls=16 249 
0 320
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 743
0 20
0 128

fn=(766)
0 2146

fn=(802)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(818)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(822)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(888)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(978) zevo_current_executable_path[abi:cxx11]()
0 11
cfn=(964)
calls=1 0 
0 168
0 531
cob=(3)
cfi=(186)
cfn=(984)
calls=1 117 
0 5
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 765
0 5
0 9
cfn=(986)
calls=1 0 
0 834
0 22
cfn=(964)
calls=1 0 
0 188
0 7
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 10
0 1
0 3

fn=(1028)
0 1
cfn=(1030) ZevoStd::(anonymous namespace)::policy_snapshot()
calls=1 0 
0 651

fn=(1032) ZevoStd::(anonymous namespace)::capture_policy()
0 18
cfn=(1034)
calls=1 0 
0 3
0 7
cfn=(1036) ZevoStd::plugin_manifest_policy_required()
calls=1 0 
0 354
0 12

fn=(1036)
0 7
cob=(3)
cfi=(189)
cfn=(1024)
calls=1 34 
0 336
0 1
0 10

fn=(1058)
0 25
cfn=(1034)
calls=1 0 
0 3
0 4
cfn=(1038)
calls=1 0 
0 2209
0 7
cfn=(736) std::ios_base::ios_base()
calls=1 0 
0 83
0 23
cfn=(738)
calls=1 0 
0 901
0 9
cfn=(1070)
calls=1 0 
0 311
0 3
cfn=(738)
calls=1 0 
0 901
0 4
cfn=(1078)
calls=1 0 
0 1681
0 7
cfn=(1124)
calls=1 0 
0 7
0 5
cfn=(1040)
calls=1 0 
0 232
0 6
cfn=(986)
calls=1 0 
0 93
0 13
cfn=(1174)
calls=1 0 
0 1360
0 2
cfn=(1212) std::__basic_file<char>::~__basic_file()
calls=1 0 
0 15
0 5
cfn=(744)
calls=1 0 
0 8
0 11
cfn=(1168) std::ios_base::~ios_base()
calls=1 0 
0 49
0 13
cfn=(736)
calls=1 0 
0 83
0 20
cfn=(738)
calls=1 0 
0 901
0 21
cfn=(602)
calls=1 0 
0 25
0 12
cfn=(738)
calls=1 0 
0 901
0 3
cfn=(1126)
calls=1 0 
0 3480
0 40
cfn=(964)
calls=1 0 
0 454
0 17052
cfn=(964)
calls=1 0 
0 188
0 6
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 11
0 1
0 16
cfn=(986)
calls=1 0 
0 93
0 12
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(744)
calls=1 0 
0 8
0 10
cfn=(1168)
calls=1 0 
0 49
0 13
cfn=(964)
calls=1 0 
0 340
0 7
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 112
0 1
0 8

fn=(1076)
0 5
cfn=(644)
calls=1 0 
0 6
0 11
cfn=(750)
calls=1 0 
0 86
0 4

fn=(1080)
0 24

fn=(1134)
0 6

fn=(1152) std::basic_streambuf<char, std::char_traits<char> >::xsputn(char const*, long)
0 51
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 88
0 2
0 40
cfn=(1154)
calls=3 0 
0 1477
0 22
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 64
0 1
0 2

fn=(1162)
0 121
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 88
0 2
0 4

fn=(1244) Parser::parse_func_params(std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > >&, std::vector<std::unique_ptr<Expr, std::default_delete<Expr> >, std::allocator<std::unique_ptr<Expr, std::default_delete<Expr> > > >&, std::vector<TypeAnnot, std::allocator<TypeAnnot> >*)
0 67
cfn=(1238)
calls=4 0 
0 104
0 30
cfn=(1240)
calls=3 0 
0 174
0 21
cfn=(1242)
calls=3 0 
0 84
0 63
cfn=(1242)
calls=3 0 
0 84
0 125
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 17
0 1
0 18
cfn=(986)
calls=1 0 
0 93
0 98
cfn=(986)
calls=1 0 
0 93
0 9
cfn=(1242)
calls=1 0 
0 28
0 14
cfn=(1242)
calls=2 0 
0 78
0 35
cfn=(964)
calls=3 0 
0 562
0 87
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 45
0 3
0 31
cfn=(964)
calls=3 0 
0 430
0 81
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 15
0 1
0 27
cfn=(986)
calls=1 0 
0 93
0 49
cfn=(964)
calls=3 0 
0 290
0 57

fn=(1264)
0 276
cfn=(1266)
calls=23 0 
0 50547
0 92
cfn=(1238)
calls=23 0 
0 598
0 124
cfn=(1272)
calls=4 0 
0 116
0 24
cfn=(1265)
calls=4 0 
0 20069
0 24
cfn=(1280)
calls=4 0 
0 25
0 20
cfn=(1284)
calls=4 0 
0 1094
0 28
cfn=(1238)
calls=4 0 
0 104
0 292

fn=(1265)
0 432
cfn=(1266)
calls=4 0 
0 19831
cfn=(1267)
calls=32 0 
0 48592
0 144
cfn=(1238)
calls=36 0 
0 936
0 206
cfn=(1272)
calls=7 0 
0 203
0 42
cfn=(1265)
calls=7 0 
0 7615
0 42
cfn=(1280)
calls=7 0 
0 44
0 35
cfn=(1284)
calls=7 0 
0 1916
0 49
cfn=(1238)
calls=7 0 
0 182
0 460

fn=(1270) Parser::parse_lambda(int)
0 84
cfn=(1272)
calls=7 0 
0 203
0 14
cfn=(964)
calls=7 0 
0 1312
0 105
cfn=(1238)
calls=7 0 
0 182
0 56
cfn=(1274)
calls=7 0 
0 5996
0 28
cfn=(1240)
calls=7 0 
0 406
0 21
cfn=(1238)
calls=7 0 
0 182
0 42
cfn=(1255)
calls=7 0 
0 19994
0 28
cfn=(1286) (anonymous namespace)::wrap_lambda_body(FuncExpr&, std::unique_ptr<Expr, std::default_delete<Expr> >&, int)
calls=7 0 
0 4079
0 70
cfn=(1280)
calls=7 0 
0 45
0 49
cfn=(1283)
calls=4 0 
0 272
cfn=(1282)
calls=3 0 
0 204
0 105

fn=(1272)
0 3103

fn=(1276) Parser::parse_name(int)
0 260
cfn=(1238)
calls=20 0 
0 520
0 142
cfn=(1272)
calls=20 0 
0 580
0 100
cfn=(1242)
calls=20 0 
0 692
0 96
cfn=(1305) Parser::parse_items(TT, char const*, int&)'2
calls=2 0 
0 2526
cfn=(1304)
calls=4 0 
0 10271
0 30
cfn=(1306)
calls=6 0 
0 1724
0 90
cfn=(1280)
calls=6 0 
0 36
0 42
cfn=(1280)
calls=14 0 
0 86
0 140
cfn=(1282)
calls=20 0 
0 30378
0 296
cfn=(1278) (anonymous namespace)::make_ident(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, int)
calls=14 0 
0 3780
0 89
cob=(3)
cfi=(165)
cfn=(700)
calls=11 80 
0 159
0 11
0 22

fn=(1277) Parser::parse_name(int)'2
0 208
cfn=(1238)
calls=16 0 
0 416
0 124
cfn=(1272)
calls=16 0 
0 464
0 80
cfn=(1242)
calls=16 0 
0 514
0 66
cfn=(1305)
calls=3 0 
0 3761
0 15
cfn=(1306)
calls=3 0 
0 859
0 45
cfn=(1280)
calls=3 0 
0 18
0 39
cfn=(1280)
calls=13 0 
0 78
0 112
cfn=(1283)
calls=10 0 
0 680
cfn=(1282)
calls=6 0 
0 408
0 244
cfn=(1278)
calls=13 0 
0 3534
0 94
cob=(3)
cfi=(165)
cfn=(700)
calls=14 80 
0 198
0 14
0 28

fn=(1278)
0 324
cfn=(964)
calls=27 0 
0 5136
0 974
cob=(3)
cfi=(185)
cfn=(974)
calls=14 264 
0 205
0 14
0 190
cob=(3)
cfi=(185)
cfn=(974)
calls=27 264 
0 417
0 27
0 27

fn=(1300)
0 264
cfn=(964)
calls=11 0 
0 2066
0 450
cob=(3)
cfi=(185)
cfn=(974)
calls=8 264 
0 115
0 8
0 82
cob=(3)
cfi=(185)
cfn=(974)
calls=11 264 
0 163
0 11
0 11

fn=(1304)
0 300
cfn=(1242)
calls=16 0 
0 580
0 86
cfn=(1238)
calls=18 0 
0 468
0 150
cfn=(1254)
calls=6 0 
0 8537
cfn=(1255)
calls=10 0 
0 33066
0 540
cfn=(986)
calls=6 0 
0 558
0 130
cfn=(1240)
calls=12 0 
0 696
0 244
cfn=(964)
calls=16 0 
0 2765
0 96

fn=(1305)
0 115
cfn=(1242)
calls=5 0 
0 140
0 25
cfn=(1238)
calls=5 0 
0 130
0 45
cfn=(1255)
calls=5 0 
0 4728
0 175
cfn=(1240)
calls=5 0 
0 290
0 90
cfn=(964)
calls=5 0 
0 519
0 30

fn=(1312)
0 56

fn=(1318)
0 56
cfn=(1238)
calls=4 0 
0 104
0 24
cfn=(1272)
calls=4 0 
0 116
0 12
cfn=(1242)
calls=4 0 
0 200
0 44
cfn=(1304)
calls=4 0 
0 26841
0 32
cfn=(1280)
calls=4 0 
0 24
0 24
cfn=(1320) (anonymous namespace)::wrap_method_call(std::unique_ptr<Expr, std::default_delete<Expr> >&, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, std::vector<std::unique_ptr<Expr, std::default_delete<Expr> >, std::allocator<std::unique_ptr<Expr, std::default_delete<Expr> > > >&, bool, int)
calls=4 0 
0 1193
0 60

fn=(1336) TypeChecker::make_signature(FuncDef const*) const
0 410
cfn=(964)
calls=2 0 
0 242
0 63
cfn=(964)
calls=2 0 
0 376
0 83
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 38
0 3
0 84

fn=(1346) std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, FuncSig>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, FuncSig> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true> >::_M_rehash(unsigned long, unsigned long const&)
0 16
cfn=(964)
calls=1 0 
0 188
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 18
0 1
0 19

fn=(1348)
0 27
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 47
cfn=(1352) (anonymous namespace)::push_block(std::vector<(anonymous namespace)::Pending, std::allocator<(anonymous namespace)::Pending> >&, ZevoBlock const*, bool)
calls=1 0 
0 2518
0 284
cfn=(1358)
calls=9 0 
0 3251
0 69
cfn=(986)
calls=1 0 
0 93
0 18
cfn=(1352)
calls=2 0 
0 152
0 11
cfn=(1358)
calls=3 0 
0 1213
0 12
cfn=(1352)
calls=3 0 
0 124
0 5
cfn=(1350)
calls=1 0 
0 299
0 8
cfn=(964)
calls=1 0 
0 188
0 12

fn=(1352)
0 544
cob=(3)
cfi=(185)
cfn=(974)
calls=4 264 
0 53
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 779
0 8
0 28
cfn=(986)
calls=4 0 
0 372
0 53
cfn=(964)
calls=5 0 
0 932
0 25

fn=(1372)
0 442
cfn=(1374) std::__detail::_Map_base<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, TypeEnv::Binding>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, TypeEnv::Binding> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true>, true>::operator[](std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=26 0 
0 9796
0 832

fn=(1408)
0 1072
cob=(3)
cfi=(165)
cfn=(700)
calls=35 80 
0 540
0 35
0 850

fn=(1410)
0 280
cfn=(1440)
calls=4 0 
0 118
0 80
cfn=(1440)
calls=4 0 
0 124
0 16
cfn=(1422) (anonymous namespace)::known(SType)
calls=4 0 
0 40
0 76
cob=(3)
cfi=(165)
cfn=(700)
calls=12 80 
0 117
0 12
0 91
cob=(3)
cfi=(165)
cfn=(700)
calls=12 80 
0 120
0 12
0 27
cfn=(1422)
calls=1 0 
0 10
0 152
cob=(3)
cfi=(165)
cfn=(700)
calls=11 80 
0 99
0 11
0 99
cob=(3)
cfi=(165)
cfn=(700)
calls=11 80 
0 99
0 11
0 158
cob=(3)
cfi=(165)
cfn=(700)
calls=12 80 
0 120
0 12
0 135
cob=(3)
cfi=(165)
cfn=(700)
calls=11 80 
0 99
0 11
0 77
cob=(3)
cfi=(165)
cfn=(700)
calls=11 80 
0 99
0 11
0 88
cob=(3)
cfi=(165)
cfn=(700)
calls=11 80 
0 99
0 11
0 143
cfn=(1050)
calls=11 0 
0 568
0 62
cfn=(1050)
calls=10 0 
0 510
0 60
cfn=(1050)
calls=10 0 
0 531
0 48
cfn=(1050)
calls=7 0 
0 357
0 42
cfn=(1050)
calls=7 0 
0 357
0 42
cfn=(1050)
calls=7 0 
0 357
0 42
cfn=(1050)
calls=7 0 
0 357
0 42
cfn=(1050)
calls=7 0 
0 357
0 42
cfn=(1050)
calls=7 0 
0 406
0 78
cfn=(1422)
calls=1 0 
0 10
0 115

fn=(1416)
0 338
cfn=(1370)
calls=13 0 
0 4213
0 39

fn=(1430)
0 36
cfn=(1392) TypeChecker::infer(Expr const*)
calls=2 0 
0 86
0 18
cfn=(1432) TypeChecker::require_type(TypeAnnot const&, SType, int, std::basic_string_view<char, std::char_traits<char> >, std::basic_string_view<char, std::char_traits<char> >)
calls=2 0 
0 58
0 30
cfn=(1392)
calls=2 0 
0 86
0 18
cfn=(1432)
calls=2 0 
0 58
0 32
cfn=(1328)
calls=2 0 
0 102
0 8
cfn=(1422)
calls=2 0 
0 20
0 12
cfn=(1372)
calls=2 0 
0 1184
0 10
cfn=(1388)
calls=2 0 
0 265
0 6
cfn=(1378)
calls=2 0 
0 910
0 22
cfn=(1418)
calls=2 0 
0 1260
0 18
cfn=(1416)
calls=2 0 
0 1166
0 4
cfn=(1384)
calls=2 0 
0 58
0 4
cfn=(1388)
calls=2 0 
0 286
0 6
cfn=(1334)
calls=2 0 
0 112
0 18
cfn=(1363)
calls=2 0 
0 3475
0 24
cfn=(1363)
calls=6 0 
0 31488
0 36
cfn=(1418)
calls=2 0 
0 64
0 4
cfn=(1412)
calls=2 0 
0 98
0 4

fn=(1438)
0 184
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 24
0 2
0 12
cfn=(986)
calls=2 0 
0 186
0 28
cfn=(964)
calls=4 0 
0 210
0 12

fn=(1460) std::filesystem::status(std::filesystem::__cxx11::path const&, std::error_code&)
0 10
cob=(3)
cfi=(204)
cfn=(1466)
calls=1 28 
0 12
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 688
0 5
0 22
cfn=(1456)
calls=1 0 
0 3
0 1

fn=(1480)
0 10
cfn=(1158)
calls=1 0 
0 103
0 3
cfn=(1482)
calls=1 0 
0 669
0 3
cfn=(1488)
calls=1 0 
0 51
0 5

fn=(1486)
0 105

fn=(1538)
0 1516
cob=(3)
cfi=(165)
cfn=(700)
calls=33 80 
0 438
0 33
0 642

fn=(1542)
0 234
cob=(3)
cfi=(165)
cfn=(700)
calls=9 80 
0 93
0 9
0 63
cob=(3)
cfi=(165)
cfn=(700)
calls=9 80 
0 93
0 9
0 117
cfn=(1548)
calls=9 0 
0 27
0 36
cob=(3)
cfi=(165)
cfn=(700)
calls=9 80 
0 93
0 9
0 45
cfn=(1520)
calls=9 0 
0 76
0 45
cfn=(1533)
calls=9 0 
0 20726
0 90
cfn=(1540)
calls=9 0 
0 700
0 72
cob=(3)
cfi=(165)
cfn=(700)
calls=9 80 
0 93
0 9
0 130
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 18
0 1
0 67

fn=(1543)
0 78
cob=(3)
cfi=(165)
cfn=(700)
calls=3 80 
0 27
0 3
0 21
cob=(3)
cfi=(165)
cfn=(700)
calls=3 80 
0 27
0 3
0 39
cfn=(1548)
calls=3 0 
0 9
0 12
cob=(3)
cfi=(165)
cfn=(700)
calls=3 80 
0 27
0 3
0 15
cfn=(1520)
calls=3 0 
0 26
0 15
cfn=(1533)
calls=3 0 
0 3183
0 30
cfn=(1540)
calls=3 0 
0 150
0 24
cob=(3)
cfi=(165)
cfn=(700)
calls=3 80 
0 27
0 3
0 59

fn=(1554)
0 132
cfn=(1556)
calls=33 0 
0 12459

fn=(1584)
0 21588

fn=(1626)
0 68
cfn=(964)
calls=1 0 
0 188
0 12
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 11
0 1
0 6
cfn=(1000)
calls=1 0 
0 17
0 10
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 5
cfn=(1000)
calls=1 0 
0 17
0 6
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 3

fn=(1632)
0 15

fn=(1634)
0 68573626
cob=(3)
cfi=(175)
cfn=(886)
calls=3116983 167 
0 34286820
0 3116983
0 28052847

fn=(1658)
0 244

fn=(1664)
0 35
cfn=(964)
calls=1 0 
0 54
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 6
cfn=(964)
calls=1 0 
0 54
0 9
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 25
0 1
0 1608
cfn=(986)
calls=1 0 
0 93
0 5
cfn=(986)
calls=1 0 
0 93
0 131
cfn=(1644)
calls=4 0 
0 52
0 41
cfn=(1646)
calls=1 0 
0 69
0 7
cfn=(1644)
calls=3 0 
0 39
0 54

fn=(1668)
0 1249

fn=(1684) jit_default_arg_count_reg(JitChunk const&, unsigned long, unsigned short, unsigned long)
0 168

fn=(1704)
0 120
cfn=(1690)
calls=6 0 
0 1987
0 2169
cfn=(986)
calls=6 0 
0 558
0 44

fn=(1730)
0 154

fn=(1744)
0 414
cfn=(1746)
calls=9 0 
0 755

fn=(1774) JitVM::call_by_name(JitInst&, Value, Value*, unsigned long)
0 111
cfn=(2070) ZevoStd::b_print(Value const*, int, int)
calls=1 0 
0 2718
cfn=(2034)
calls=1 0 
0 30
cfn=(1818) Value ZevoStd::bound_builtin<ZevoStd::EntryName<5ul>{char [5]{(char)112, (char)117, (char)115, (char)104}}, &ZevoStd::b_push, -1, -1>(Value const*, int, int)
calls=1 0 
0 3385
0 48
cfn=(1694)
calls=3 0 
0 75
0 9
cfn=(1776)
calls=3 0 
0 2681
0 15

fn=(1782) ZevoStd::print_builtin_entries()
0 9

fn=(1786) ZevoStd::type_builtin_entries()
0 6

fn=(1788) ZevoStd::system_builtin_entries()
0 6

fn=(1808) ZevoStd::cli_builtin_entries()
0 6

fn=(1856)
0 19909
cfn=(1858)
calls=1 0 
0 1003
0 23080
cfn=(1000)
calls=1 0 
0 17
0 7
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 1

fn=(1862) JitVM::method_call(JitInst&, Value*)
0 15360
cfn=(1694)
calls=960 0 
0 24000
0 27840
cfn=(1864) JitVM::dispatch_builtin_method(Value, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, Value*, int, int, Value&)
calls=960 0 
0 2682453703
0 16320

fn=(1864)
0 36480
cfn=(1866) BuiltinMethods::array_method(BuiltinMethods::MethodId, BuiltinMethods::MethodCall const&, Value&)
calls=960 0 
0 2682401863
0 15360

fn=(1906)
0 120
cfn=(964)
calls=5 0 
0 385
0 35
cob=(3)
cfi=(175)
cfn=(886)
calls=5 167 
0 76
0 5
0 131
cfn=(1684)
calls=5 0 
0 70
0 80
cfn=(1908)
calls=5 0 
0 7204
0 40
cfn=(986)
calls=5 0 
0 465
0 45

fn=(1910)
0 32
cfn=(964)
calls=2 0 
0 367
0 50

fn=(1920)
0 144
cfn=(1746)
calls=3 0 
0 186

fn=(1924)
0 681
cfn=(964)
calls=3 0 
0 228
0 15
cob=(3)
cfi=(175)
cfn=(886)
calls=3 167 
0 42
0 3
0 30

fn=(1934)
0 27
cfn=(1936) X64Emitter::mov_r32_mem(int, int, int)
calls=1 0 
0 290
0 4
cfn=(1938) X64Emitter::and_r32_imm32(int, unsigned int)
calls=1 0 
0 78
0 4
cfn=(1942) X64Emitter::cmp_r32_imm32(int, unsigned int)
calls=1 0 
0 78
0 3
cfn=(1944)
calls=1 0 
0 58
0 3
cfn=(964)
calls=1 0 
0 51
0 70
cfn=(1946)
calls=1 0 
0 110
0 6
cfn=(1948)
calls=1 0 
0 327
0 52
cfn=(964)
calls=1 0 
0 186
0 29
cfn=(1952)
calls=1 0 
0 160
0 20
cfn=(1950)
calls=1 0 
0 110
0 6

fn=(1944)
0 116

fn=(1966)
0 80
cfn=(1968) std::_Function_handler<void (), NativeCompiler::emit_arith(JitInst const&, unsigned char, int)::{lambda()#1}>::_M_invoke(std::_Any_data const&)
calls=1 0 
0 1160
0 2
cfn=(1736)
calls=1 0 
0 50
0 22
cfn=(1976) std::_Function_handler<void (), NativeCompiler::emit_arith(JitInst const&, unsigned char, int)::{lambda()#1}>::_M_manager(std::_Any_data&, std::_Any_data const&, std::_Manager_operation)
calls=1 0 
0 115
0 21
cfn=(986)
calls=1 0 
0 93
0 24

fn=(2010)
0 100
cob=(3)
cfi=(187)
cfn=(1008)
calls=5 80 
0 160
0 5
0 63
cob=(3)
cfi=(188)
cfn=(1016)
calls=5 368 
0 115
0 5
0 3

fn=(2040) __deregister_frame_info_bases
0 75
cob=(3)
cfi=(187)
cfn=(1008)
calls=5 80 
0 160
0 5
0 75
cob=(3)
cfi=(188)
cfn=(1016)
calls=5 368 
0 115
0 5
0 25

fn=(2068)
0 176961
cfn=(2064)
calls=8 0 
0 360
0 272

fn=(2070)
0 3
cfn=(2072) ZevoStd::(anonymous namespace)::write_joined(Value const*, int, bool)
calls=1 0 
0 2712
0 3

fn=(2124)
0 6
cfn=(2126)
calls=2 0 
0 528

fn=(2198) std::ostream::flush()
0 52
cfn=(1128)
calls=4 0 
0 223
0 28
cfn=(2200)
calls=4 0 
0 1126
0 33
cfn=(2270)
calls=1 0 
0 14
0 7
cfn=(2200)
calls=1 0 
0 68
0 22

fn=(2199) std::ostream::flush()'2
0 13
cfn=(1129) std::ostream::sentry::sentry(std::ostream&)'2
calls=1 0 
0 23
0 7
cfn=(2200)
calls=1 0 
0 68
0 13

fn=(2244)
0 4

fn=(584)
0 40
cfn=(590)
calls=1 0 
0 9
0 17
cfn=(588)
calls=1 0 
0 12
0 2
cfn=(590)
calls=1 0 
0 9
0 7
cfn=(590)
calls=1 0 
0 9
0 6
cfn=(588)
calls=1 0 
0 12
0 9
cfn=(590)
calls=1 0 
0 9
0 6
cfn=(590)
calls=1 0 
0 9
0 4
cfn=(590)
calls=1 0 
0 9
0 4
cfn=(588)
calls=1 0 
0 12
0 10
cfn=(586)
calls=1 0 
0 424
0 17

fn=(646)
0 13
cfn=(614)
calls=1 0 
0 15
0 5

fn=(650)
0 113

fn=(662)
0 10
cob=(3)
cfi=(158)
cfn=(668)
calls=1 31 
0 21
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 708
0 5
0 770
cob=(3)
cfi=(159)
cfn=(674)
calls=128 30 
0 2688
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 742
0 132
0 260
cob=(3)
cfi=(160)
cfn=(680)
calls=1 32 
0 24
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 717
0 5
0 510
cob=(3)
cfi=(160)
cfn=(680)
calls=255 32 
0 9960
0 255
0 1086
cfn=(686) std::ctype<wchar_t>::_M_convert_to_wmask(unsigned short) const
calls=8 0 
0 2314
0 72
cfn=(686)
calls=4 0 
0 1602
0 23
cob=(3)
cfi=(158)
cfn=(668)
calls=1 31 
0 21
0 1
0 2

fn=(712)
0 11
cfn=(614)
calls=1 0 
0 15
0 138

fn=(732)
0 13
cfn=(614)
calls=1 0 
0 15
0 2
cfn=(610)
calls=1 0 
0 3
0 5

fn=(780)
0 20
cfn=(644)
calls=4 0 
0 24
0 44
cfn=(750)
calls=4 0 
0 344
0 16

fn=(810)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(814)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(840)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(892)
0 9
cob=(3)
cfi=(168)
cfn=(898)
calls=1 3281 
0 165
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 738
0 5
0 8

fn=(902)
0 34

fn=(904)
0 34

fn=(910)
0 7
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(942) zevo_ignore_file_size_signal()
0 3
cob=(3)
cfi=(180)
cfn=(948)
calls=1 30 
0 113
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 733
0 5

fn=(976)
0 12
cfn=(978)
calls=1 0 
0 2559
0 5
cob=(3)
cfi=(187)
cfn=(1008)
calls=1 80 
0 32
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 832
0 5
0 12
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 10
0 1
0 5
cob=(3)
cfi=(188)
cfn=(1016)
calls=1 368 
0 23
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 892
0 5
0 7
cfn=(986)
calls=1 0 
0 93
0 12
cfn=(1000)
calls=1 0 
0 17
0 14
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 15
cfn=(964)
calls=1 0 
0 338
0 11

fn=(1000)
0 323

fn=(1002)
0 114

fn=(1030)
0 24
cfn=(1000)
calls=1 0 
0 17
0 6
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 5
cfn=(1032)
calls=1 0 
0 394
0 23
cfn=(1038)
calls=1 0 
0 25
0 22
cfn=(1040)
calls=1 0 
0 4
0 8
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 15
0 1
0 7
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 15
0 1
0 1

fn=(1044)
0 101
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 10
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 740
0 5
0 16
cfn=(964)
calls=1 0 
0 188
0 12
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 11
0 1
0 14
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 14
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 18
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 14
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 16
cob=(3)
cfi=(165)
cfn=(700)
calls=2 80 
0 42
0 2
0 22
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 20
cob=(3)
cfi=(165)
cfn=(700)
calls=2 80 
0 42
0 2
0 36
cob=(3)
cfi=(165)
cfn=(700)
calls=2 80 
0 42
0 2
0 27
cob=(3)
cfi=(165)
cfn=(700)
calls=2 80 
0 48
0 2
0 28
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 17
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 18
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 20
cob=(3)
cfi=(165)
cfn=(700)
calls=2 80 
0 42
0 2
0 20
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 20
cob=(3)
cfi=(165)
cfn=(700)
calls=2 80 
0 42
0 2
0 20
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 21
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 25
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 20
cob=(3)
cfi=(165)
cfn=(700)
calls=2 80 
0 42
0 2
0 16
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 20
cob=(3)
cfi=(165)
cfn=(700)
calls=2 80 
0 42
0 2
0 20
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 10
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 22
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 18
0 1
0 20
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 10
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 10
cfn=(1050)
calls=1 0 
0 63
0 7
cfn=(1050)
calls=1 0 
0 63
0 10
cfn=(1050)
calls=1 0 
0 63
0 10
cfn=(1050)
calls=1 0 
0 63
0 10
cfn=(1050)
calls=1 0 
0 63
0 10
cfn=(1050)
calls=1 0 
0 62
0 10
cfn=(1050)
calls=1 0 
0 63
0 10
cfn=(1050)
calls=1 0 
0 63
0 10
cfn=(1050)
calls=1 0 
0 63
0 12
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 21
0 1
0 14
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 28
0 1
0 16
cfn=(1050)
calls=1 0 
0 63
0 10
cfn=(1050)
calls=1 0 
0 69
0 7
cfn=(1050)
calls=1 0 
0 63
0 10
cfn=(1050)
calls=1 0 
0 63
0 6
cfn=(1050)
calls=1 0 
0 63
0 3

fn=(1066)
0 125
cfn=(964)
calls=5 0 
0 656
0 95

fn=(1084)
0 9

fn=(1128)
0 229
cfn=(2199)
calls=1 0 
0 124
0 123

fn=(1129)
0 23

fn=(1130)
0 20
cfn=(1152)
calls=1 0 
0 1747
0 7
cfn=(1132)
calls=1 0 
0 105
0 14
cfn=(1132)
calls=1 0 
0 1522
0 5

fn=(1138)
0 6
cob=(3)
cfi=(198)
cfn=(1144)
calls=2 35 
0 12
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 705
0 6

fn=(1158)
0 45
cfn=(1160)
calls=3 0 
0 723
0 66

fn=(1176)
0 24

fn=(1232)
0 1486
cfn=(1000)
calls=1 0 
0 17
0 6
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 319

fn=(1286)
0 84
cfn=(964)
calls=7 0 
0 1046
0 105
cfn=(964)
calls=7 0 
0 1180
0 350
cfn=(964)
calls=7 0 
0 1279
0 35

fn=(1320)
0 60
cfn=(964)
calls=4 0 
0 750
0 224
cob=(3)
cfi=(185)
cfn=(974)
calls=4 264 
0 59
0 4
0 32
cob=(3)
cfi=(185)
cfn=(974)
calls=4 264 
0 56
0 4
0 4

fn=(1334)
0 476
cfn=(1336)
calls=3 0 
0 1299
0 12
cfn=(1338) std::__detail::_Map_base<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, FuncSig>, std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const, FuncSig> >, std::__detail::_Select1st, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, false, true>, true>::operator[](std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
calls=3 0 
0 1502
0 361
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 38
0 3
0 51

fn=(1338)
0 39
cfn=(1340)
calls=3 0 
0 194
0 67
cfn=(964)
calls=3 0 
0 552
0 147
cfn=(1342)
calls=3 0 
0 109
0 77
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 38
0 3
0 9
cfn=(1346)
calls=1 0 
0 247
0 20

fn=(1358)
0 30
cfn=(1340)
calls=1 0 
0 109
0 10
cfn=(964)
calls=1 0 
0 54
0 18
cfn=(1342)
calls=1 0 
0 91
0 19
cfn=(964)
calls=1 0 
0 54
0 6
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 11
0 1
0 5
cfn=(1360) std::_Hashtable<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Identity, std::equal_to<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::hash<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >, std::__detail::_Mod_range_hashing, std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy, std::__detail::_Hashtable_traits<true, true, true> >::_M_rehash(unsigned long, unsigned long const&)
calls=1 0 
0 113
0 579
cob=(3)
cfi=(165)
cfn=(700)
calls=8 80 
0 162
0 8
0 220
cfn=(1340)
calls=13 0 
0 698
0 130
cfn=(964)
calls=13 0 
0 2042
0 193
cfn=(1342)
calls=3 0 
0 191
0 90
cfn=(1342)
calls=10 0 
0 172
0 224
cob=(3)
cfi=(185)
cfn=(974)
calls=10 264 
0 139
0 10
0 29
cfn=(1360)
calls=3 0 
0 473
0 131

fn=(1360)
0 64
cfn=(964)
calls=4 0 
0 350
0 20
cob=(3)
cfi=(175)
cfn=(886)
calls=4 167 
0 72
0 4
0 76

fn=(1380)
0 208
cfn=(1340)
calls=16 0 
0 642
0 192
cfn=(964)
calls=16 0 
0 1132
0 316
cfn=(1342)
calls=12 0 
0 846
0 40
cfn=(1342)
calls=4 0 
0 282
0 368
cob=(3)
cfi=(185)
cfn=(974)
calls=4 264 
0 62
0 4
0 44
cfn=(1382)
calls=12 0 
0 1892
0 220

fn=(1404)
0 1780
cob=(3)
cfi=(165)
cfn=(700)
calls=19 80 
0 391
0 19
0 875

fn=(1420)
0 165
cfn=(1393)
calls=1 0 
0 1405
cfn=(1392)
calls=10 0 
0 30994
0 33
cfn=(1366)
calls=11 0 
0 921
0 55
cfn=(1424) TypeEnv::find_innermost(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&) const
calls=11 0 
0 661
0 255
cfn=(1372)
calls=11 0 
0 3638
0 220
cob=(3)
cfi=(185)
cfn=(974)
calls=11 264 
0 165
0 11
0 11

fn=(1422)
0 230

fn=(1424)
0 66
cfn=(1426)
calls=11 0 
0 540
0 55

fn=(1432)
0 116

fn=(1442)
0 57

fn=(1452)
0 9
cfn=(1454)
calls=1 0 
0 100
0 13
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 11
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 222
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 15
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 31

fn=(1456)
0 12

fn=(1600)
0 26

fn=(1678)
0 32
cob=(3)
cfi=(175)
cfn=(886)
calls=2 167 
0 24
0 2
0 20

fn=(1726)
0 158
cfn=(1924)
calls=5 0 
0 314
0 82
cfn=(1926)
calls=5 0 
0 337
0 172
cfn=(1928) WindowLiveness::live_before(unsigned long, unsigned int) const
calls=3 0 
0 63
0 42
cfn=(1744)
calls=2 0 
0 216
0 227
cfn=(1752)
calls=2 0 
0 215
0 32
cfn=(1930)
calls=1 0 
0 104
0 14

fn=(1754)
0 52
cfn=(986)
calls=1 0 
0 93
0 46
cfn=(986)
calls=1 0 
0 93
0 24
cfn=(986)
calls=1 0 
0 93
0 33
cfn=(986)
calls=1 0 
0 93
0 9
cfn=(986)
calls=3 0 
0 279
0 30
cfn=(986)
calls=3 0 
0 279
0 30
cfn=(986)
calls=3 0 
0 279
0 30
cfn=(986)
calls=3 0 
0 298
0 30
cfn=(986)
calls=3 0 
0 300
0 30
cfn=(986)
calls=3 0 
0 300
0 108
cfn=(1888)
calls=6 0 
0 48
0 45
cfn=(1890)
calls=6 0 
0 48
0 45
cfn=(1892) std::_Function_handler<JitMethodInfo const* (std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&), JitVM::native_function(int, JitChunk const&)::{lambda(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)#1}>::_M_manager(std::_Any_data&, std::_Any_data const&, std::_Manager_operation)
calls=6 0 
0 48
0 45
cfn=(986)
calls=1 0 
0 93
0 24
cfn=(986)
calls=1 0 
0 93
0 24
cfn=(986)
calls=1 0 
0 93
0 24
cfn=(986)
calls=1 0 
0 93
0 24
cfn=(986)
calls=1 0 
0 93
0 39
cfn=(986)
calls=6 0 
0 816
0 30
cfn=(986)
calls=3 0 
0 279
0 57
cfn=(986)
calls=6 0 
0 558
0 4

fn=(1760) Value JitVM::interpret<false>(unsigned long)
0 156004
cfn=(1774)
calls=3 0 
0 9072
0 165786
cfn=(1768)
calls=1 0 
0 1254
0 24008
cfn=(1862)
calls=960 0 
0 2682537223
0 328856
cfn=(1876)
calls=1 0 
0 5
0 6079
cfn=(1762)
calls=1214 0 
0 236539
0 92536
cfn=(1860)
calls=11 0 
0 259
0 3687
cfn=(1840)
calls=2 0 
0 162965
0 59336
cfn=(2034)
calls=239 0 
0 7170
cfn=(1818)
calls=3999 0 
0 227810
0 45749
cfn=(1848)
calls=487 0 
0 347122
0 5756
cfn=(1840)
calls=1 0 
0 431
0 3555

fn=(1761) Value JitVM::interpret<false>(unsigned long)'2
0 1027050652
cfn=(1840)
calls=2 0 
0 173906
0 44870944
cfn=(1876)
calls=3116982 0 
0 9350946
0 311217605
cfn=(1848)
calls=960012 0 
0 194926076
0 17753976

fn=(1814) ZevoStd::random_builtin_entries()
0 6

fn=(1866)
0 20640
cfn=(1770)
calls=480 0 
0 25645
0 8160
cfn=(1868)
calls=480 0 
0 17473
0 3840
cfn=(1868)
calls=480 0 
0 17620
0 3840
cfn=(964)
calls=480 0 
0 24480
0 25928160
cfn=(1868)
calls=1920000 0 
0 7680000
0 9600000
cfn=(1870) JitVM::call_callable(Value, std::vector<Value, std::allocator<Value> > const&, int)
calls=1920000 0 
0 1707100916
0 16301280
cfn=(1878)
calls=956880 0 
0 2870640
0 2889360
cfn=(1878)
calls=963120 0 
0 2889360
0 13443360
cfn=(1868)
calls=480 0 
0 17280
0 5280
cfn=(964)
calls=480 0 
0 25920
0 10360
cfn=(1870)
calls=412 0 
0 265637
0 9572560
cfn=(1870)
calls=1196570 0 
0 851524990
0 10774898
cfn=(986)
calls=412 0 
0 38316
0 68
cfn=(986)
calls=68 0 
0 6324
0 960
cfn=(1878)
calls=480 0 
0 15360
0 12960
cfn=(986)
calls=480 0 
0 44640
0 960
cfn=(1878)
calls=480 0 
0 15360
0 960
cfn=(1878)
calls=480 0 
0 15360
0 20549290
cfn=(1822)
calls=102 0 
0 4692
0 8468
cfn=(964)
calls=960 0 
0 345846
0 1680
cfn=(988)
calls=720 0 
0 109714
0 8188
cfn=(964)
calls=448 0 
0 155883
0 724
cfn=(988)
calls=276 0 
0 43217
0 1112
cfn=(2056)
calls=4 0 
0 44
0 12
cfn=(2056)
calls=2 0 
0 22
0 4

fn=(1922)
0 291
cfn=(964)
calls=3 0 
0 162
0 27
cob=(3)
cfi=(175)
cfn=(886)
calls=3 167 
0 36
0 3
0 99
cfn=(964)
calls=3 0 
0 162
0 27
cob=(3)
cfi=(175)
cfn=(886)
calls=3 167 
0 36
0 3
0 48
cfn=(964)
calls=3 0 
0 153
0 15
cob=(3)
cfi=(175)
cfn=(886)
calls=3 167 
0 42
0 3
0 30
cfn=(964)
calls=3 0 
0 162
0 15
cob=(3)
cfi=(175)
cfn=(886)
calls=3 167 
0 30
0 3
0 21

fn=(1938)
0 5
cfn=(1940)
calls=1 0 
0 73

fn=(1954)
0 18
cfn=(1956)
calls=3 0 
0 147
0 9
cfn=(1958)
calls=3 0 
0 102
0 9
cfn=(1958)
calls=3 0 
0 102
0 9
cfn=(1958)
calls=3 0 
0 84
0 9
cfn=(1960)
calls=3 0 
0 51

fn=(1968)
0 15
cfn=(1752)
calls=1 0 
0 105
0 5
cfn=(1752)
calls=1 0 
0 110
0 7
cfn=(1740)
calls=1 0 
0 135
0 5
cfn=(1740)
calls=1 0 
0 135
0 6
cfn=(1718)
calls=1 0 
0 57
0 4
cfn=(1740)
calls=1 0 
0 135
0 3
cfn=(1742)
calls=1 0 
0 35
0 2
cfn=(1970)
calls=1 0 
0 281
0 12
cfn=(1744)
calls=1 0 
0 108

fn=(1978)
0 39
cfn=(1962)
calls=1 0 
0 1119
0 2

fn=(2030)
0 350
cob=(3)
cfi=(185)
cfn=(974)
calls=4 264 
0 62
0 4
0 32
cfn=(986)
calls=4 0 
0 372
0 54
cfn=(964)
calls=6 0 
0 306
0 24

fn=(2036)
0 10
cfn=(2038) __deregister_frame
calls=5 0 
0 950
0 10

fn=(2072)
0 24
cfn=(2074)
calls=1 0 
0 257
0 10
cfn=(2074)
calls=2 0 
0 424
0 40
cfn=(1824)
calls=1 0 
0 437
0 17
cfn=(2084)
calls=1 0 
0 1502
0 1

fn=(2080)
0 275

fn=(2134)
0 6
cfn=(2136)
calls=2 0 
0 528

fn=(2140)
0 11
cfn=(2142) zevo_unmap(void*, unsigned long)
calls=1 0 
0 718
0 6
cfn=(986)
calls=1 0 
0 93
0 6
cfn=(986)
calls=1 0 
0 136
0 6
cfn=(986)
calls=1 0 
0 93
0 15
cfn=(986)
calls=1 0 
0 93
0 15
cfn=(986)
calls=1 0 
0 136
0 3
cfn=(986)
calls=1 0 
0 162
0 26
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 15
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 12
cfn=(1680)
calls=1 0 
0 41
0 13
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 13
cfn=(986)
calls=1 0 
0 93
0 43
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 38
cfn=(986)
calls=7 0 
0 733
0 19
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 18
0 1
0 9
cfn=(986)
calls=1 0 
0 93
0 8
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 16
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 15
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 22
cfn=(986)
calls=3 0 
0 342
0 11
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 18
0 1
0 9
cfn=(986)
calls=1 0 
0 93
0 2
cfn=(1678)
calls=1 0 
0 39
0 7
cfn=(1676)
calls=1 0 
0 2153
0 7
cfn=(986)
calls=1 0 
0 93
0 8
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 12
0 1
0 13
cfn=(986)
calls=1 0 
0 114
0 6
cfn=(986)
calls=1 0 
0 114
0 13
cfn=(986)
calls=1 0 
0 112

fn=(2142)
0 3
cob=(3)
cfi=(212)
cfn=(2148)
calls=1 117 
0 5
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 705
0 5

fn=(2162) CallExpr::~CallExpr()
0 759
cfn=(986)
calls=11 0 
0 1254
0 168
cfn=(986)
calls=12 0 
0 1368
0 133

fn=(2172)
0 156

fn=(2188) FuncDef::~FuncDef()
0 9
cfn=(2189) FuncDef::~FuncDef()'2
calls=3 0 
0 1106
0 12
cfn=(986)
calls=3 0 
0 327

fn=(2189)
0 91
cfn=(2182)
calls=3 0 
0 90
0 81
cfn=(986)
calls=2 0 
0 228
0 39
cfn=(986)
calls=2 0 
0 228
0 40
cfn=(986)
calls=2 0 
0 228
0 81

fn=(2230)
0 10
cfn=(986)
calls=1 0 
0 114
0 1

fn=(2236)
0 10

fn=(2248)
0 22
cfn=(1040)
calls=1 0 
0 4
0 8

fn=(2250)
0 8
cfn=(986)
calls=1 0 
0 114

fn=(2254)
0 2

fn=(2260)
0 2

fn=(2270)
0 6
cfn=(2272) __cxa_get_globals
calls=2 0 
0 12
0 10

fn=(2284) 0x000000000041a750
0 6
cfn=(2288) 0x000000000041a6e0
calls=1 0 
0 4
0 3

fn=(2288)
0 4

fn=(1718)
0 120
cfn=(964)
calls=1 0 
0 54
0 9
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 10
0 1
0 4
cfn=(986)
calls=1 0 
0 93
0 12

fn=(588)
0 162

fn=(598)
0 4
cfn=(600)
calls=1 0 
0 49569
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 798
0 5

fn=(686)
0 84
cob=(3)
cfi=(163)
cfn=(692)
calls=1 26 
0 565
0 1
0 24
cob=(3)
cfi=(163)
cfn=(692)
calls=1 26 
0 361
0 1
0 7
cob=(3)
cfi=(163)
cfn=(692)
calls=1 26 
0 463
0 1
0 9
cob=(3)
cfi=(163)
cfn=(692)
calls=1 26 
0 185
0 1
0 3
cob=(3)
cfi=(163)
cfn=(692)
calls=1 26 
0 236
0 1
0 3
cob=(3)
cfi=(163)
cfn=(692)
calls=1 26 
0 83
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 730
0 5
0 3
cob=(3)
cfi=(163)
cfn=(692)
calls=1 26 
0 514
0 1
0 3
cob=(3)
cfi=(163)
cfn=(692)
calls=1 26 
0 175
0 1
0 3
cob=(3)
cfi=(163)
cfn=(692)
calls=1 26 
0 310
0 1
0 7
cob=(3)
cfi=(163)
cfn=(692)
calls=1 26 
0 134
0 1

fn=(724)
0 13
cfn=(614)
calls=1 0 
0 15
0 2
cfn=(610)
calls=1 0 
0 3
0 5

fn=(800)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(824)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(852)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 2544
0 1

fn=(908)
0 50

fn=(1168)
0 16
cfn=(1170) std::ios_base::_M_call_callbacks(std::ios_base::event)
calls=2 0 
0 22
0 4
cfn=(1172)
calls=2 0 
0 26
0 14
cfn=(744)
calls=2 0 
0 16

fn=(1170)
0 22

fn=(1212)
0 2
cfn=(1182)
calls=1 0 
0 13

fn=(1236)
0 45
cfn=(1238)
calls=3 0 
0 78
0 18
cfn=(1240)
calls=3 0 
0 174
0 12
cfn=(1240)
calls=3 0 
0 174
0 39
cfn=(1242)
calls=3 0 
0 150
0 33
cfn=(1242)
calls=3 0 
0 84
0 18
cfn=(1240)
calls=3 0 
0 174
0 12
cfn=(1246)
calls=3 0 
0 22666
0 30
cfn=(1288)
calls=3 0 
0 1449
0 150
cfn=(1244)
calls=3 0 
0 3007
0 12
cfn=(1240)
calls=3 0 
0 174
0 3

fn=(1268)
0 297
cfn=(1238)
calls=27 0 
0 702
0 108
cfn=(1238)
calls=27 0 
0 702
0 225
cfn=(1294)
calls=9 0 
0 3355
0 40
cfn=(1280)
calls=10 0 
0 60
0 60
cfn=(1282)
calls=10 0 
0 680
0 166
cfn=(1276)
calls=14 0 
0 46358
0 117
cfn=(1308)
calls=1 0 
0 379
0 9
cfn=(1270)
calls=2 0 
0 9234
0 20
cfn=(1302)
calls=1 0 
0 6481
0 8

fn=(1269)
0 352
cfn=(1238)
calls=32 0 
0 832
0 128
cfn=(1238)
calls=32 0 
0 832
0 244
cfn=(1294)
calls=5 0 
0 1819
0 20
cfn=(1280)
calls=5 0 
0 30
0 30
cfn=(1283)
calls=3 0 
0 204
cfn=(1282)
calls=2 0 
0 136
0 143
cfn=(1277)
calls=16 0 
0 11999
cfn=(1276)
calls=6 0 
0 5712
0 196
cfn=(1270)
calls=5 0 
0 24243
0 40

fn=(1298)
0 1425

fn=(1374)
0 338
cfn=(1340)
calls=26 0 
0 1170
0 275
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 26
0 1
0 65
cfn=(964)
calls=25 0 
0 2556
0 535
cfn=(1342)
calls=14 0 
0 864
0 176
cfn=(1342)
calls=11 0 
0 509
0 575
cob=(3)
cfi=(185)
cfn=(974)
calls=11 264 
0 163
0 11
0 64
cfn=(1376)
calls=14 0 
0 2118
0 350

fn=(1392)
0 609
cfn=(1396)
calls=3 0 
0 1872
0 67
cfn=(1444)
calls=1 0 
0 3255
0 3
cfn=(1396)
calls=1 0 
0 4313
0 19
cfn=(1428)
calls=6 0 
0 740
0 24
cfn=(1434)
calls=3 0 
0 5680
0 27
cfn=(1400)
calls=3 0 
0 16787
0 15
cfn=(1422)
calls=6 0 
0 60
0 15
cfn=(1394) TypeChecker::infer_func_expr(FuncExpr const*)
calls=3 0 
0 14310
0 6
cfn=(1396)
calls=1 0 
0 11
0 3
cfn=(1422)
calls=1 0 
0 10
0 3

fn=(1393)
0 1698
cfn=(1397)
calls=5 0 
0 1442
cfn=(1396)
calls=1 0 
0 537
0 138
cfn=(1444)
calls=2 0 
0 778
cfn=(1445)
calls=1 0 
0 365
0 9
cfn=(1396)
calls=3 0 
0 14089
0 21
cfn=(1428)
calls=6 0 
0 492
0 128
cfn=(1401)
calls=3 0 
0 5161
cfn=(1400)
calls=4 0 
0 5350
0 61
cfn=(1402)
calls=27 0 
0 7685
0 29
cfn=(1422)
calls=1 0 
0 10
0 15
cfn=(1422)
calls=7 0 
0 70
0 22
cfn=(1394)
calls=5 0 
0 21441
0 5

fn=(1394)
0 288
cfn=(1328)
calls=8 0 
0 1202
0 24
cfn=(1368)
calls=8 0 
0 1951
0 152
cfn=(1372)
calls=8 0 
0 4132
0 24
cfn=(1372)
calls=2 0 
0 740
0 60
cfn=(1378)
calls=10 0 
0 6102
0 54
cfn=(1397)
calls=4 0 
0 106
cfn=(1396)
calls=4 0 
0 88
0 32
cfn=(1384)
calls=8 0 
0 700
0 24
cfn=(1334)
calls=8 0 
0 264
0 72
cfn=(1363)
calls=8 0 
0 11578
0 3
cfn=(1363)
calls=1 0 
0 318
0 43
cfn=(1412)
calls=8 0 
0 392
0 16
cfn=(1414)
calls=8 0 
0 4446
0 16
cfn=(1416)
calls=8 0 
0 2500
0 232
cob=(3)
cfi=(185)
cfn=(974)
calls=8 264 
0 120
0 8
0 64

fn=(1398)
0 104
cfn=(1392)
calls=3 0 
0 2224
cfn=(1393)
calls=9 0 
0 19919
0 76

fn=(1399)
0 116
cfn=(1393)
calls=13 0 
0 6127
0 84

fn=(1458)
0 19
cfn=(1034)
calls=1 0 
0 3
0 3
cfn=(1460)
calls=1 0 
0 741
0 8
cfn=(1470)
calls=1 0 
0 4869
0 5
cfn=(1040)
calls=1 0 
0 4
0 12

fn=(1474)
0 19
cfn=(1476)
calls=1 0 
0 9
0 8
cfn=(1478)
calls=1 0 
0 12
0 12

fn=(1508)
0 18
cfn=(1476)
calls=1 0 
0 9
0 8
cfn=(1478)
calls=1 0 
0 12
0 9
cfn=(1478)
calls=1 0 
0 12
0 10

fn=(1514)
0 339
cfn=(1516)
calls=5 0 
0 685
0 18
cfn=(1516)
calls=3 0 
0 300
0 152
cfn=(1518)
calls=8 0 
0 449
0 594
cfn=(1520)
calls=3 0 
0 27
0 14
cfn=(1520)
calls=7 0 
0 63
0 40
cfn=(1522)
calls=10 0 
0 6985
0 149
cfn=(964)
calls=7 0 
0 841
0 112
cob=(3)
cfi=(175)
cfn=(886)
calls=7 167 
0 78
0 7
0 170
cfn=(1528)
calls=1 0 
0 33
0 26
cfn=(1530)
calls=8 0 
0 35538
0 80
cfn=(1540)
calls=8 0 
0 400
0 240
cfn=(1516)
calls=8 0 
0 1978
0 368
cfn=(1550)
calls=8 0 
0 72
0 561
cfn=(986)
calls=3 0 
0 279
0 212
cfn=(986)
calls=8 0 
0 744
0 72
cob=(3)
cfi=(175)
cfn=(886)
calls=8 167 
0 96
0 8
0 171
cfn=(986)
calls=11 0 
0 1023
0 62
cob=(3)
cfi=(175)
cfn=(886)
calls=8 167 
0 144
0 8
0 72
cfn=(986)
calls=8 0 
0 744
0 428
cfn=(1528)
calls=7 0 
0 302
0 21
cfn=(986)
calls=7 0 
0 651
0 94
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 38
0 3
0 46
cfn=(964)
calls=7 0 
0 500
0 1074
cob=(3)
cfi=(185)
cfn=(974)
calls=9 264 
0 126
0 9
0 32
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 27
0 2
0 34
cfn=(986)
calls=2 0 
0 229
0 56
cob=(3)
cfi=(185)
cfn=(974)
calls=6 264 
0 84
0 6
0 39
cfn=(964)
calls=2 0 
0 340
0 10

fn=(1515)
0 135
cfn=(1516)
calls=3 0 
0 646
0 54
cfn=(1518)
calls=3 0 
0 344
0 225
cfn=(1520)
calls=3 0 
0 27
0 12
cfn=(1522)
calls=3 0 
0 2021
0 57
cfn=(964)
calls=3 0 
0 500
0 48
cob=(3)
cfi=(175)
cfn=(886)
calls=3 167 
0 36
0 3
0 69
cfn=(1531)
calls=3 0 
0 12803
0 30
cfn=(1540)
calls=3 0 
0 150
0 90
cfn=(1516)
calls=3 0 
0 636
0 93
cfn=(964)
calls=3 0 
0 156
0 122
cfn=(1550)
calls=3 0 
0 27
0 99
cfn=(986)
calls=3 0 
0 279
0 48
cfn=(986)
calls=3 0 
0 279
0 27
cob=(3)
cfi=(175)
cfn=(886)
calls=3 167 
0 36
0 3
0 54
cfn=(986)
calls=3 0 
0 279
0 21
cob=(3)
cfi=(175)
cfn=(886)
calls=3 167 
0 54
0 3
0 27
cfn=(986)
calls=3 0 
0 279
0 156
cfn=(1528)
calls=3 0 
0 123
0 9
cfn=(986)
calls=3 0 
0 279
0 18
cfn=(964)
calls=3 0 
0 153
0 781
cob=(3)
cfi=(185)
cfn=(974)
calls=6 264 
0 81
0 6
0 33
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 45
0 3
0 40
cfn=(986)
calls=2 0 
0 186
0 46
cfn=(964)
calls=3 0 
0 824
0 15

fn=(1558)
0 1274

fn=(1570)
0 32
cfn=(1572)
calls=2 0 
0 136
0 4
cfn=(1520)
calls=2 0 
0 16
0 12
cfn=(1522)
calls=2 0 
0 2218
0 4
cfn=(1520)
calls=2 0 
0 17
0 8
cfn=(1520)
calls=2 0 
0 17
0 12
cfn=(1532)
calls=2 0 
0 434
0 8
cfn=(1532)
calls=2 0 
0 942
0 12
cfn=(1520)
calls=2 0 
0 17
0 14
cfn=(1564)
calls=2 0 
0 368
0 4
cfn=(1520)
calls=2 0 
0 17
0 64
cfn=(1574)
calls=2 0 
0 88
0 6
cfn=(1520)
calls=2 0 
0 17
0 10
cfn=(964)
calls=2 0 
0 108
0 28
cfn=(1576)
calls=2 0 
0 2657
0 12
cfn=(986)
calls=2 0 
0 186
0 112
cfn=(1520)
calls=1 0 
0 8
0 5
cfn=(1520)
calls=1 0 
0 8
0 64
cfn=(1574)
calls=2 0 
0 88
0 60
cfn=(1574)
calls=2 0 
0 88
0 12
cfn=(1518)
calls=2 0 
0 90
0 70
cfn=(1574)
calls=2 0 
0 88
0 28
cfn=(1511)
calls=2 0 
0 51330
0 6
cfn=(1604)
calls=2 0 
0 88
0 120
cfn=(1608)
calls=2 0 
0 92
0 4
cfn=(1602)
calls=2 0 
0 884
0 56
cfn=(1564)
calls=2 0 
0 150
0 53
cfn=(964)
calls=1 0 
0 381
0 6

fn=(1578)
0 141
cfn=(1580)
calls=1 0 
0 1797
0 225
cfn=(1000)
calls=1 0 
0 17
0 7
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1
0 2
cfn=(1002)
calls=1 0 
0 6
0 8
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 17
0 1
0 16
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 17
0 1
0 1

fn=(1612)
0 20
cfn=(964)
calls=1 0 
0 346
0 1897
cfn=(964)
calls=1 0 
0 320
0 127
cfn=(964)
calls=1 0 
0 182
0 268
cob=(3)
cfi=(185)
cfn=(974)
calls=12 264 
0 170
0 12
0 43
cfn=(964)
calls=1 0 
0 54
0 254
cob=(3)
cfi=(185)
cfn=(974)
calls=12 264 
0 167
0 12
0 40
cfn=(964)
calls=1 0 
0 355
0 290
cfn=(964)
calls=10 0 
0 2041
0 342
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 48
0 3
0 179
cfn=(964)
calls=11 0 
0 2323
0 357
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 48
0 3
0 411
cfn=(964)
calls=10 0 
0 1522
0 307
cfn=(964)
calls=3 0 
0 420
0 234
cfn=(964)
calls=3 0 
0 294
0 213
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 38
0 3
0 242
cfn=(964)
calls=1 0 
0 54
0 54
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 14
0 1
0 20
cfn=(1614)
calls=1 0 
0 3449
0 15
cfn=(1614)
calls=1 0 
0 3215
0 18

fn=(1644)
0 637

fn=(1682)
0 595
cfn=(1684)
calls=7 0 
0 98
0 154

fn=(1690)
0 460
cfn=(964)
calls=23 0 
0 1466
0 161
cob=(3)
cfi=(175)
cfn=(886)
calls=23 167 
0 339
0 23
0 4172
cob=(3)
cfi=(175)
cfn=(886)
calls=41 167 
0 550
0 41
0 404

fn=(1700) NativeCompiler::refuses(JitInst const&) const
0 250

fn=(1708)
0 824
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 36
0 3
0 151
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 33
0 3
0 27
cob=(3)
cfi=(185)
cfn=(974)
calls=3 264 
0 36
0 3
0 7
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 12
0 1
0 57
cfn=(986)
calls=3 0 
0 279
0 32
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 22
0 2
0 8
cfn=(986)
calls=2 0 
0 186
0 20
cfn=(964)
calls=3 0 
0 159
0 41
cfn=(964)
calls=4 0 
0 347
0 36

fn=(1736)
0 300

fn=(1746)
0 2008
cfn=(964)
calls=1 0 
0 54
0 10
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 11
0 1
0 5
cfn=(986)
calls=1 0 
0 93
0 41
cfn=(964)
calls=2 0 
0 108
0 22
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 22
0 2
0 16
cfn=(986)
calls=2 0 
0 186
0 29
cfn=(964)
calls=1 0 
0 54
0 9
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 11
0 1
0 8
cfn=(986)
calls=1 0 
0 93
0 6

fn=(1756)
0 35
cfn=(1758)
calls=1 0 
0 9
0 48
cfn=(1760)
calls=1 0 
0 2684421202
0 1

fn=(1757) JitVM::execute_frame(CallFrame)'2
0 109094370
cfn=(1758)
calls=3116982 0 
0 28052838
0 149615136
cfn=(1761)
calls=3116982 0 
0 1605344105
0 3116982

fn=(1792) ZevoStd::vector_builtin_entries()
0 6

fn=(1798) ZevoStd::regex_builtin_entries()
0 6

fn=(1812) ZevoStd::hash_builtin_entries()
0 6

fn=(1844)
0 10
cfn=(1000)
calls=1 0 
0 17
0 11
cob=(3)
cfi=(189)
cfn=(1024)
calls=1 34 
0 336
0 1
0 7
cfn=(1002)
calls=1 0 
0 6
0 1

fn=(1854)
0 16
cfn=(964)
calls=1 0 
0 54
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 18
0 1
0 19

fn=(1870)
0 149615136
cfn=(1872)
calls=3116982 0 
0 74807568
0 15584910
cfn=(1634)
calls=3116982 0 
0 134030226
0 31169820
cfn=(1874) JitVM::bind_function_args(JitChunk const&, JitFuncInfo const&, Value*, Value const*, int)
calls=3116982 0 
0 152483064
0 77924550
cfn=(1757)
calls=3116982 0 
0 1895223431
0 28052838

fn=(1892)
0 48

fn=(1898)
0 1279

fn=(1988)
0 24
cob=(3)
cfi=(209)
cfn=(1624)
calls=3 47 
0 24
0 3
0 15

fn=(2004)
0 60

fn=(2020)
0 16
cfn=(964)
calls=1 0 
0 54
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 18
0 1
0 19

fn=(2022)
0 49944180
cfn=(2024) jit_enter_native(unsigned long ( ms_abi*)(JitVM*, Value*, Value const*), JitVM*, Value*, Value const*)
calls=960465 0 
0 30934550
0 16335895

fn=(2158)
0 3
cfn=(2159) ZevoBlock::~ZevoBlock()'2
calls=1 0 
0 29892
0 4
cfn=(986)
calls=1 0 
0 114

fn=(2159)
0 1056
cfn=(986)
calls=4 0 
0 372
0 949
cfn=(2188)
calls=3 0 
0 1454
cfn=(2186)
calls=1 0 
0 154
cfn=(2184)
calls=11 0 
0 1870
cfn=(2180)
calls=8 0 
0 3774
cfn=(2178)
calls=4 0 
0 1613
cfn=(2176) BinOp::~BinOp()
calls=12 0 
0 2316
cfn=(2174)
calls=11 0 
0 1947
cfn=(2159)
calls=13 0 
0 4253
cfn=(2170)
calls=2 0 
0 521
cfn=(2168)
calls=27 0 
0 3402
cfn=(2166)
calls=1 0 
0 126
cfn=(2164)
calls=13 0 
0 1508
cfn=(2162)
calls=12 0 
0 3682
cfn=(2160) ExprStmt::~ExprStmt()
calls=3 0 
0 510
0 493
cfn=(986)
calls=1 0 
0 93
0 356
cfn=(986)
calls=14 0 
0 1575
0 212
cfn=(964)
calls=5 0 
0 267
0 108
cfn=(2159)
calls=13 0 
0 2680
0 52
cfn=(986)
calls=13 0 
0 1482

fn=(2160)
0 144
cfn=(986)
calls=3 0 
0 342
0 24

fn=(2196)
0 8
cob=(3)
cfi=(168)
cfn=(994)
calls=4 3350 
0 22417
0 4

fn=(2228)
0 4
cfn=(1838)
calls=1 0 
0 5
0 3
cob=(3)
cfi=(187)
cfn=(1008)
calls=1 80 
0 32
0 1
0 334
cob=(3)
cfi=(188)
cfn=(1016)
calls=1 368 
0 23
0 1

fn=(2272)
0 12

fn=(2276)
0 49
cfn=(2275)
calls=1 0 
0 124
0 27

fn=(2277)
0 23

fn=(592)
0 11

fn=(600)
0 764
cfn=(602)
calls=1 0 
0 40936
0 16
cfn=(602)
calls=1 0 
0 25
0 14
cfn=(602)
calls=1 0 
0 25
0 7
cfn=(736)
calls=1 0 
0 83
0 11
cfn=(738)
calls=1 0 
0 1648
0 4
cfn=(736)
calls=1 0 
0 83
0 15
cfn=(738)
calls=1 0 
0 901
0 5
cfn=(736)
calls=1 0 
0 83
0 11
cfn=(738)
calls=1 0 
0 901
0 4
cfn=(736)
calls=1 0 
0 83
0 11
cfn=(738)
calls=1 0 
0 901
0 23
cfn=(602)
calls=1 0 
0 25
0 16
cfn=(602)
calls=1 0 
0 25
0 14
cfn=(602)
calls=1 0 
0 25
0 7
cfn=(736)
calls=1 0 
0 83
0 11
cfn=(774)
calls=1 0 
0 805
0 4
cfn=(736)
calls=1 0 
0 83
0 15
cfn=(774)
calls=1 0 
0 805
0 5
cfn=(736)
calls=1 0 
0 83
0 11
cfn=(774)
calls=1 0 
0 805
0 4
cfn=(736)
calls=1 0 
0 83
0 11
cfn=(774)
calls=1 0 
0 805
0 15

fn=(612)
0 15
cfn=(614)
calls=1 0 
0 1873
0 101

fn=(644)
0 1272

fn=(702)
0 13
cfn=(614)
calls=1 0 
0 15
0 5

fn=(726)
0 350

fn=(736)
0 580
cfn=(602)
calls=10 0 
0 250

fn=(742)
0 240

fn=(770)
0 40
cfn=(644)
calls=8 0 
0 48
0 96
cfn=(750)
calls=8 0 
0 688
0 40

fn=(772)
0 40
cfn=(644)
calls=8 0 
0 48
0 88
cfn=(750)
calls=8 0 
0 688
0 32

fn=(786)
0 20
cfn=(644)
calls=4 0 
0 24
0 48
cfn=(750)
calls=4 0 
0 344
0 20

fn=(788)
0 20
cfn=(644)
calls=4 0 
0 24
0 44
cfn=(750)
calls=4 0 
0 344
0 16

fn=(808)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(812)
0 4
cfn=(600)
calls=1 0 
0 25
0 5
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(816)
0 4
cob=(3)
cfi=(153)
cfn=(574)
calls=1 70 
0 74
0 1

fn=(930)
0 6
cfn=(932)
calls=1 0 
0 1001
0 1
cfn=(942)
calls=1 0 
0 854
0 3
cfn=(960)
calls=1 0 
0 2685633332
0 2
cfn=(2194)
calls=1 0 
0 49351
0 2
cfn=(2198)
calls=1 0 
0 978
0 5

fn=(962)
0 28
cfn=(964)
calls=1 0 
0 188
0 40
cob=(3)
cfi=(164)
cfn=(696)
calls=3 65 
0 47
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 774
0 7
0 58
cfn=(964)
calls=2 0 
0 376
0 14
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 21
cob=(1)
cfi=(141)
cfn=(516)
calls=1 76 
0 854
0 6
0 4
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 14
0 1
0 6

fn=(1040)
0 339
cfn=(1041) std::filesystem::__cxx11::path::_List::_Impl_deleter::operator()(std::filesystem::__cxx11::path::_List::_Impl*) const'2
calls=41 0 
0 164
0 347
cfn=(986)
calls=6 0 
0 558

fn=(1041)
0 164

fn=(1074)
0 5
cfn=(644)
calls=1 0 
0 6
0 12
cfn=(750)
calls=1 0 
0 86
0 5

fn=(1226)
0 29
cfn=(964)
calls=1 0 
0 324
0 36
cfn=(964)
calls=1 0 
0 54
0 12
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 112
0 1
0 23256
cob=(3)
cfi=(165)
cfn=(700)
calls=596 80 
0 11275
0 596
0 11912
cob=(3)
cfi=(190)
cfn=(1064)
calls=3 68 
0 99
0 3
0 2121
cob=(3)
cfi=(185)
cfn=(974)
calls=80 264 
0 1223
0 80
0 6501
cob=(3)
cfi=(185)
cfn=(974)
calls=309 264 
0 4990
0 309
0 660
cfn=(986)
calls=2 0 
0 307
0 898
cob=(3)
cfi=(185)
cfn=(974)
calls=109 264 
0 1664
0 109
0 913
cob=(3)
cfi=(165)
cfn=(700)
calls=46 80 
0 971
0 46
0 261
cfn=(1230)
calls=1 0 
0 123
0 769
cob=(3)
cfi=(185)
cfn=(974)
calls=107 264 
0 1633
0 107
0 1874
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 31
0 2
0 134
cob=(3)
cfi=(185)
cfn=(974)
calls=13 264 
0 215
0 13
0 70
cob=(3)
cfi=(185)
cfn=(974)
calls=2 264 
0 31
0 2
0 99
cob=(3)
cfi=(185)
cfn=(974)
calls=13 264 
0 215
0 13
0 374
cob=(3)
cfi=(185)
cfn=(974)
calls=1 264 
0 17
0 1
0 87
cfn=(1228)
calls=20 0 
0 1840
0 100
cfn=(1228)
calls=20 0 
0 1840
0 56
cfn=(1228)
calls=9 0 
0 828
0 25
cfn=(1228)
calls=4 0 
0 368
0 8
cfn=(1228)
calls=1 0 
0 92
0 5
cfn=(1228)
calls=1 0 
0 92
0 57
cfn=(1228)
calls=14 0 
0 1288
0 18
cfn=(1228)
calls=1 0 
0 92
0 13
cfn=(1228)
calls=3 0 
0 276
0 31
cfn=(1228)
calls=7 0 
0 644
0 35
cfn=(1228)
calls=1 0 
0 94
0 15
cfn=(964)
calls=2 0 
0 503
0 18

fn=(1240)
0 3712

fn=(1258)
0 299
cfn=(1260)
calls=23 0 
0 76952
0 138
cfn=(1238)
calls=23 0 
0 598
0 184
cfn=(1238)
calls=23 0 
0 598
0 253

fn=(1259)
0 312
cfn=(1261)
calls=24 0 
0 57075
0 144
cfn=(1238)
calls=24 0 
0 624
0 192
cfn=(1238)
calls=24 0 
0 624
0 264

fn=(1384)
0 481
cfn=(1386)
calls=2 0 
0 80
0 10
cfn=(1386)
calls=1 0 
0 40
0 20
cfn=(986)
calls=2 0 
0 186
0 45
cfn=(964)
calls=2 0 
0 372
0 10

fn=(1390)
0 112
cfn=(1393)
calls=5 0 
0 6981
cfn=(1392)
calls=3 0 
0 14439
0 96

fn=(1391)
0 42
cfn=(1393)
calls=3 0 
0 2341
0 36

fn=(1478)
0 48

fn=(1560)
0 2487
cob=(3)
cfi=(165)
cfn=(700)
calls=58 80 
0 1152
0 58
0 557

fn=(1656)
0 344

fn=(1698)
0 100
cfn=(1690)
calls=4 0 
0 1258
0 245
cfn=(1700)
calls=15 0 
0 250
0 63
cfn=(986)
calls=4 0 
0 372
0 37

fn=(1702)
0 12
cfn=(1696)
calls=4 0 
0 20
0 32

fn=(1778)
0 30
cfn=(1780)
calls=3 0 
0 9
0 15
cfn=(1782)
calls=3 0 
0 9
0 34
cfn=(1816)
calls=2 0 
0 6
cfn=(1814)
calls=2 0 
0 6
cfn=(1812)
calls=2 0 
0 6
cfn=(1810)
calls=2 0 
0 6
cfn=(1808)
calls=2 0 
0 6
cfn=(1806)
calls=2 0 
0 6
cfn=(1804) ZevoStd::json_path_builtin_entries()
calls=2 0 
0 6
cfn=(1802)
calls=2 0 
0 6
cfn=(1800)
calls=2 0 
0 6
cfn=(1798)
calls=2 0 
0 6
cfn=(1796)
calls=2 0 
0 6
cfn=(1794)
calls=2 0 
0 6
cfn=(1792)
calls=2 0 
0 6
cfn=(1790) ZevoStd::math_builtin_entries()
calls=2 0 
0 6
cfn=(1788)
calls=2 0 
0 6
cfn=(1786)
calls=2 0 
0 6
cfn=(1784)
calls=2 0 
0 6
0 2001
cob=(3)
cfi=(165)
cfn=(700)
calls=17 80 
0 355
0 17
0 61

fn=(1790)
0 6

fn=(1804)
0 6

fn=(1818)
0 20000
cfn=(1820)
calls=4000 0 
0 211195

fn=(1838)
0 574
cfn=(1000)
calls=1 0 
0 17
0 4
cfn=(964)
calls=1 0 
0 396
0 45
cfn=(1002)
calls=1 0 
0 6
0 5

fn=(1846)
0 4

fn=(1874)
0 152483064

fn=(1896)
0 404
cfn=(964)
calls=3 0 
0 508
0 389
cfn=(1898)
calls=8 0 
0 360
0 136
cob=(3)
cfi=(185)
cfn=(974)
calls=4 264 
0 65
0 4
0 120
cfn=(964)
calls=1 0 
0 51
0 165
cob=(3)
cfi=(175)
cfn=(886)
calls=10 167 
0 120
0 10
0 380
cfn=(986)
calls=1 0 
0 93
0 30
cfn=(986)
calls=3 0 
0 279
0 262
cfn=(964)
calls=1 0 
0 186
0 5
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 11
0 1
0 13

fn=(1900)
0 18
cfn=(964)
calls=1 0 
0 51
0 7
cob=(3)
cfi=(175)
cfn=(886)
calls=1 167 
0 14
0 1
0 20
cfn=(1902)
calls=3 0 
0 87
0 119

fn=(1912)
0 32
cfn=(964)
calls=2 0 
0 362
0 18
cob=(3)
cfi=(175)
cfn=(886)
calls=2 167 
0 28
0 2
0 14

fn=(1914)
0 192

fn=(1928)
0 63

fn=(1936)
0 34
cfn=(1746)
calls=1 0 
0 256

fn=(1942)
0 5
cfn=(1940)
calls=1 0 
0 73

fn=(1976)
0 17
cfn=(986)
calls=1 0 
0 93
0 5

fn=(1980)
0 45
cfn=(964)
calls=3 0 
0 153
0 51

fn=(2002)
0 696

fn=(2006)
0 10
cfn=(2008)
calls=5 0 
0 731
0 10

fn=(2014)
0 42
cfn=(2152)
calls=3 0 
0 27
0 27
cfn=(2150)
calls=3 0 
0 1333
0 6

fn=(2024)
0 3841860
cob=(2)
cfi=(52)
cfn=(2050) 0x000000000483e000
calls=235 0 
0 117172
cob=(2)
cfi=(52)
cfn=(2042) 0x000000000483d000
calls=235 0 
0 94718
cob=(2)
cfi=(52)
cfn=(2026) 0x000000000483c000
calls=959995 0 
0 24959870
0 1920930

fn=(2038)
0 30
cfn=(2040)
calls=5 0 
0 460
0 15
cob=(3)
cfi=(168)
cfn=(994)
calls=5 3350 
0 440
0 5

fn=(2122)
0 717
cob=(3)
cfi=(165)
cfn=(700)
calls=1 80 
0 46
0 1
0 9

fn=(2176)
0 36
cfn=(2177) BinOp::~BinOp()'2
calls=12 0 
0 864
0 48
cfn=(986)
calls=12 0 
0 1368

fn=(2177)
0 864

fn=(2264)
0 332
cfn=(2198)
calls=1 0 
0 124
0 2
cfn=(2198)
calls=1 0 
0 347
0 2
cfn=(2198)
calls=1 0 
0 124
0 2
cfn=(2274)
calls=1 0 
0 124
0 2
cfn=(2274)
calls=1 0 
0 347
0 2
cfn=(2274)
calls=1 0 
0 124
0 2

fn=(2268)
0 5

ob=(2)
fl=(52)
fn=(580)
0 6

fn=(1210)
0 4
cob=(3)
cfi=(168)
cfn=(994)
calls=4 3350 
0 435

fn=(558) 0x0000000004859000
0 6

fn=(2338) 0x00000000048cc3d8
0 3

fn=(538) 0x0000000004838000
0 6

fn=(2026)
0 24959870

fn=(2042)
0 3525
cob=(6)
cfi=(151)
cfn=(2046)
calls=235 0 
0 89548
0 1645

fn=(2328)
0 1
cob=(3)
cfi=(223)
cfn=(2306)
calls=1 30 
0 71

fn=(2294) 0x00000000008faa38
0 3

fn=(1094)
0 3
cob=(3)
cfi=(168)
cfn=(898)
calls=3 3281 
0 442

fn=(2304) 0x0000000004838030
0 1
cob=(3)
cfi=(223)
cfn=(2306)
calls=1 30 
0 71

fn=(2320) 0x0000000004838278
0 3

fn=(2050)
0 3525
cob=(6)
cfi=(151)
cfn=(2046)
calls=235 0 
0 112002
0 1645

ob=(5) /usr/libexec/valgrind/vgpreload_core-amd64-linux.so
fl=(145) ???
fn=(542) 0x0000000000001100
0 12

fn=(2314) 0x0000000000001050
0 5

fn=(2298) 0x00000000000010c0
0 9
cob=(2)
cfi=(52)
cfn=(2304)
calls=1 0 
0 72
0 1
cfn=(2314)
calls=1 0 
0 5
0 3

ob=(1)
fl=(130) ./elf/./dl-find_object.h
fn=(476) _dl_find_object_from_map
95 10
+1 10
+1 5
+8 10
-2 5
+2 15
+1 130
+1 90
+2 15
+5 5

fl=(32) ./string/../sysdeps/x86_64/multiarch/../multiarch/strcmp-sse2.S
fn=(264) strncmp
125 1
+1 1
+1 1
+1 1
+1 1
+2 1
+1 1
+2 1
+1 1
+21 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+17 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
2104 1
+3 1
+1 1
+2 1
+1 1
+8 1
+1 1

fn=(96) strcmp
131 351
+1 351
+2 351
+1 351
+21 351
+1 351
+1 287
+1 287
+1 236
+1 236
+1 236
+1 236
+17 236
+1 236
+1 236
+1 236
+1 236
+1 236
+1 236
+5 19
+1 19
+9 19
+1 19
+1 19
+1 19
+1 19
+1 19
+1 19
+1 19
-7 115
+1 115
+1 115
+1 115
+1 115
+1 115
+1 115
+1 115
+1 129
+1 80
+1 80
+1 80
+2 80
+1 80
+1 80
+1 80
+1 80
+1 80
-5 49
+1 49
+1 49
+1 49
+1 49
+1 49
+10 5
+1 5
+1 5
+2 5
+6 5
+1 5
+1 5
+1 5
+1 5
+5 5
+2 5
+1 5
+1 10
+8 5
+1 5
+3 5
+1 5
+1 5
+1 5
+1 5
+1 5
424 1
+1 1
+1 1
+1 1
+1 1
+2 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+3 1
+1 1
+1 1
+6 1
+1 1
+1 2
+4 1
+1 1
+3 1
+1 1
+1 1
+2 1
+1 1
+1 1
+4 1
+1 1
+1 1
+1 1
+1 1
+1 1
+69 1
+1 1
+1 1
+1 1
+1 1
+2 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+4 1
+1 1
+1 1
+6 1
+1 1
+1 2
+4 1
+1 1
+3 1
+1 1
+1 1
+2 1
+1 1
+1 1
+4 1
+1 1
+1 1
+1 1
+1 1
+1 1
+69 37
+1 37
+1 37
+1 37
+1 37
+2 37
+1 37
+1 37
+1 37
+1 37
+1 37
+1 37
+1 37
+4 37
+1 37
+1 37
+6 37
+1 37
+1 74
+4 37
+1 37
+3 37
+1 37
+1 37
+2 37
+1 37
+1 37
+4 37
+1 37
+1 37
+1 37
+1 37
+1 37
+69 1
+1 1
+1 1
+1 1
+1 1
+2 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
899 1
+1 1
+1 1
+1 1
+1 1
+2 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+4 1
+1 1
+1 1
+6 1
+1 1
+1 2
+4 1
+1 1
+3 1
+1 1
+1 1
+2 1
+1 1
+1 1
+4 1
+1 1
+1 1
+1 1
+1 1
+1 1
+69 7
+1 7
+1 7
+1 7
+1 7
+2 7
+1 7
+1 7
+1 7
+1 7
+1 7
+1 7
1137 7
+1 7
+1 7
+1 7
+1 7
+2 7
+1 7
+1 7
+1 7
+1 7
+1 7
+1 7
+1 1
+4 1
+1 1
+1 1
+6 1
+1 1
+1 2
+4 1
+1 1
+3 1
+1 1
+1 1
+2 1
+1 1
+1 1
+4 1
+1 1
+1 1
+1 1
+1 1
+1 1
+69 7
+1 7
+1 7
+1 7
+1 7
+2 7
+1 7
+1 7
+1 7
+1 7
+1 7
+1 7
+1 5
+4 5
+1 5
+1 5
+6 5
+1 5
+1 10
+4 5
+1 5
+3 5
+1 5
+1 5
+2 5
+1 5
+1 5
+4 5
+1 5
+1 5
+1 5
+1 5
+1 5
+69 15
+1 15
+1 15
+1 15
+1 15
+2 15
+1 15
+1 15
+1 15
+1 15
+1 15
+1 15
+1 14
+4 14
+1 14
+1 14
+6 14
+1 14
+1 28
+4 14
+1 14
+3 14
+1 14
+1 14
+2 14
+1 14
+1 14
+4 14
+1 14
+1 14
+1 14
+1 14
+1 14
+69 3
+1 3
+1 3
+1 3
+1 3
+2 3
+1 3
+1 3
+1 3
+1 3
+1 3
+1 3
+1 2
+4 2
+1 2
+1 2
+6 2
+1 2
+1 4
+4 2
+1 2
+3 2
+1 2
+1 2
+2 2
+1 2
+1 2
+4 2
+1 2
+1 2
+1 2
+1 2
+1 2
+69 20
+1 20
+1 20
+1 20
+1 20
+2 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 16
+4 16
+1 16
+1 16
+6 16
+1 16
+1 32
+4 16
+1 16
+3 16
+1 16
+1 16
+2 16
+1 16
+1 16
+4 16
+1 16
+1 16
+1 16
+1 16
+1 16
+7 1
+1 1
+2 1
+1 1
+2 1
+1 1
+1 1
+2 1
+1 1
+1 1
+4 1
+1 1
+1 1
+1 1
+1 1
+1 1
+41 4
+1 4
+1 4
+1 4
+1 4
+2 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 1
+4 1
+1 1
+1 1
+6 1
+1 1
+1 2
+4 1
+1 1
+3 1
+1 1
+1 1
+2 1
+1 1
+1 1
+4 1
+1 1
+1 1
+1 1
+1 1
+1 1
+7 1
+1 1
+2 1
+1 1
+2 1
+1 1
+1 1
+2 1
+1 1
+1 1
+4 1
+1 1
+1 1
+1 1
+1 1
+1 1
+41 10
+1 10
+1 10
+1 10
+1 10
+2 10
+1 10
+1 10
+1 10
+1 10
+1 10
+1 10
+1 7
+4 7
+1 7
+1 7
+6 7
+1 7
+1 14
+4 7
+1 7
+3 7
+1 7
+1 7
+2 7
+1 7
+1 7
+4 7
+1 7
+1 7
+1 7
+1 7
+1 7
+7 1
+1 1
+2 1
+1 1
+2 1
+1 1
+1 1
+2 1
+1 1
+1 1
+4 1
+1 1
+1 1
+1 1
+1 1
+1 1
+41 15
+1 15
+1 15
+1 15
+1 15
+2 15
+1 15
+1 15
+1 15
+1 15
+1 15
+1 15
+2 6
+4 6
+1 6
+1 6
+6 6
+1 6
+2 12
+4 6
+1 6
+3 6
+1 6
+1 6
+2 6
+1 6
+1 6
+4 6
+1 6
+1 6
+1 6
+1 6
+1 6
+71 97
+2 97
+1 97
+1 97
+1 97
-3 37
+1 37
+1 37
+1 37
+1 160
+5 80
+6 80
+1 80
+8 80
+1 80
-16 271
+6 271
+1 271
+8 271
+1 271

fl=(53) ./elf/./elf/dl-error-skeleton.c
fn=(256) _dl_receive_error
238 5
+1 1
+1 1
+3 1
+1 1
+2 1
cfi=(2) ./elf/./elf/rtld.c
cfn=(258) version_check_doit
calls=1 677 
* 13793
+2 1
+1 1
+1 4

fn=(172) _dl_catch_error
225 9
+2 2
cfn=(176) _dl_catch_exception
calls=1 -52 
* 2388
* 1
+1 2
+1 1
+1 1
-1 1
+1 1
+2 5

fn=(176)
175 7
+5 7
-5 21
+5 7
-2 14
+21 7
+7 14
-7 7
+1 14
+3 14
+3 7
cfi=(54) ./setjmp/../sysdeps/x86_64/setjmp.S
cfn=(178) __sigsetjmp
calls=7 32 
* 133
* 14
+2 21
cfi=(67) ./elf/./elf/dl-deps.c
cfn=(220) openaux
calls=6 61 
* 11749
cfi=(2)
cfn=(180) map_doit
calls=1 644 
* 2338
+2 7
-1 7
+1 7
-1 7
+1 14
-25 7
+34 14

fl=(142) ./elf/./elf/dl-runtime.c
fn=(518) _dl_fixup
46 280
+2 200
+1 40
+6 40
fi=(251) ./elf/../sysdeps/x86_64/dl-runtime.h
-27 40
fe=(142)
+21 40
+5 40
+1 40
-6 40
+6 80
+1 40
+2 40
-2 40
+2 40
-2 200
+7 80
+4 80
+4 120
+4 120
+1 160
+1 120
+8 40
-1 40
+1 80
+10 400
cfi=(78) ./elf/./elf/dl-lookup.c
cfn=(290) _dl_lookup_symbol_x
calls=40 756 
* 24873
* 40
+4 200
+10 400
+15 160
+9 120
+26 120
fi=(5) ./elf/../sysdeps/x86_64/dl-machine.h
+61 40
fe=(142)
-57 240
-1 80
fi=(166) ./elf/../sysdeps/x86_64/dl-irel.h
32 7
cob=(3)
cfi=(91)
cfn=(394)
calls=1 +25 
* 21
cob=(3)
cfi=(89)
cfn=(318)
calls=1 +22 
* 23
cob=(3)
cfi=(115)
cfn=(396)
calls=1 +6 
* 22
cob=(3)
cfi=(106)
cfn=(362)
calls=1 +2 
* 23
cob=(3)
cfi=(91)
cfn=(324)
calls=1 +25 
* 21
cob=(3)
cfi=(83)
cfn=(382)
calls=1 +8 
* 24
cob=(3)
cfi=(86)
cfn=(312)
calls=1 +16 
* 18
fe=(142)
+93 14

fl=(61) ./misc/../sysdeps/unix/sysv/linux/mmap64.c
fn=(202) mmap
47 16
+3 32
+8 64
+2 16

fl=(133) ./elf/../sysdeps/nptl/dl-mutex.c
fn=(490) __rtld_mutex_init
30 1
+10 3
-10 1
+10 1
-10 1
+7 1
+3 3
cfi=(134) ./elf/./elf/dl-lookup-direct.c
cfn=(492) _dl_lookup_direct
calls=1 +34 
* 200
+4 2
+1 8
+2 3
-2 1
+2 3
cfi=(134)
cfn=(492)
calls=1 +27 
* 215
+4 2
+1 6
+1 2
-1 1
+1 2

fl=(43) ./string/../sysdeps/x86_64/multiarch/../multiarch/memcmp-sse2.S
fn=(126) bcmp
71 1
+1 1
+22 1
+1 1
+45 1
+1 1
+2 1
+1 1
+2 1
+1 1
+2 1
+1 1
+47 1
+1 1
+1 1
+1 1
+1 1
+1 1

fl=(25) ./elf/../sysdeps/nptl/dl-tls_init_tp.c
fn=(72) __tls_pre_init_tp
51 2
+3 8
+5 1
-5 1
+5 1
+1 1
-6 1
+8 1

fn=(278) __tls_init_tp
66 1
fi=(252) ./elf/../include/list.h
-22 1
fe=(25)
+22 1
fi=(252)
-23 1
fe=(25)
+24 1
+3 1
fi=(252)
-27 1
+1 1
+1 1
+2 1
fe=(25)
+26 4
+1 2
+1 1
+5 2
+5 1
+6 1
-3 1
+3 1
-6 3
+6 1
+13 3
fi=(76) ./elf/../sysdeps/unix/sysv/linux/rseq-internal.h
-41 1
fe=(25)
+41 1
cfi=(11)
cfn=(28)
calls=1 408 
* 19
fi=(76)
-63 3
+9 4
+8 1
+1 1
+1 1
+1 1
+2 5
+2 2
+5 1
fe=(25)
+45 1
+7 1
-7 1
+7 1
+1 3

fn=(92) rtld_mutex_dummy
44 20

fl=(66) ./io/../sysdeps/unix/sysv/linux/access.c
fn=(216) access
27 7
+4 1

fl=(77) ./elf/./elf/dl-reloc.c
fn=(408) _dl_protect_relro
356 5
-1 10
+1 20
+3 5
-3 5
+3 5
+4 10
+7 10
-6 15
cfi=(117) ./misc/../sysdeps/unix/syscall-template.S
cfn=(410) mprotect
calls=5 117 
* 25
* 10

fn=(282) _dl_relocate_object
207 50
+14 5
-14 5
+16 5
-16 5
+16 5
+3 5
-1 5
+1 10
+19 10
+6 20
-34 10
+38 10
+7 20
fi=(5)
72 18
+6 12
+4 9
+6 3
+10 6
+20 6
+8 3
fi=(4) ./elf/../sysdeps/generic/ldsodefs.h
-45 3
fe=(77)
301 6
fi=(4)
81 6
fe=(77)
301 6
fi=(4)
81 2
fe=(77)
301 4
fi=(4)
81 4
fe=(77)
301 11230
fi=(4)
81 2
fe=(77)
301 2
fi=(4)
81 4
fe=(77)
301 219
186 12
+32 3
-32 3
+32 6
fi=(6) ./elf/./elf/do-rel.h
49 3
fe=(77)
301 3
fi=(6)
50 3
-1 6
+4 3
-3 3
+3 3
-3 3
+3 12
+27 9
fe=(77)
301 2
186 8
+32 2
-32 2
+32 4
fi=(6)
49 2
fe=(77)
301 2
fi=(6)
50 2
-1 4
+4 2
-3 2
+3 2
-3 2
+3 8
+27 6
-31 5
fe=(77)
301 5
fi=(6)
50 5
-1 10
+4 5
-3 5
+3 5
-3 5
+3 20
+27 15
-7 3
-1 3
+11 21
fi=(5)
498 594
+4 594
+3 891
+1 297
fi=(6)
83 891
+2 1428
+2 180
-4 180
+13 15
+1 12
+1 120
fi=(5)
498 60
+35 60
-1 120
-34 60
+35 120
+1 60
cob=(4)
cfi=(122)
cfn=(468)
calls=1 31 
* 7
cob=(4)
cfi=(119)
cfn=(464)
calls=1 32 
* 8
cob=(4)
cfi=(119)
cfn=(460)
calls=1 32 
* 8
cob=(4)
cfi=(118)
cfn=(458)
calls=1 29 
* 8
cob=(4)
cfi=(118)
cfn=(456)
calls=1 29 
* 8
cob=(4)
cfi=(122)
cfn=(452)
calls=1 31 
* 7
cob=(4)
cfi=(125)
cfn=(450)
calls=1 49 
* 5
cob=(4)
cfi=(118)
cfn=(448)
calls=1 29 
* 8
cob=(4)
cfi=(122)
cfn=(446)
calls=1 31 
* 7
cob=(4)
cfi=(119)
cfn=(442)
calls=1 32 
* 8
cob=(4)
cfi=(118)
cfn=(440)
calls=1 29 
* 8
cob=(4)
cfi=(118)
cfn=(438)
calls=1 29 
* 8
cob=(4)
cfi=(122)
cfn=(434)
calls=1 31 
* 7
cob=(4)
cfi=(118)
cfn=(432)
calls=1 29 
* 8
cob=(4)
cfi=(118)
cfn=(430)
calls=1 29 
* 8
cob=(4)
cfi=(118)
cfn=(428)
calls=1 29 
* 8
cob=(4)
cfi=(118)
cfn=(426)
calls=1 29 
* 8
cob=(4)
cfi=(119)
cfn=(422)
calls=1 32 
* 8
cob=(4)
cfi=(118)
cfn=(420)
calls=1 29 
* 8
cob=(4)
cfi=(119)
cfn=(416)
calls=1 32 
* 8
cob=(4)
cfi=(118)
cfn=(414)
calls=1 29 
* 8
cob=(3)
cfi=(115)
cfn=(406)
calls=1 38 
* 22
cob=(3)
cfi=(100)
cfn=(402)
calls=1 37 
* 20
cob=(3)
cfi=(91)
cfn=(400)
calls=1 57 
* 21
cob=(3)
cfi=(85)
cfn=(398)
calls=1 36 
* 6
cob=(3)
cfi=(115)
cfn=(396)
calls=1 38 
* 22
cob=(3)
cfi=(91)
cfn=(394)
calls=1 57 
* 21
cob=(3)
cfi=(103)
cfn=(390)
calls=1 38 
* 16
cob=(3)
cfi=(113)
cfn=(388)
calls=1 34 
* 23
cob=(3)
cfi=(97)
cfn=(386)
calls=1 35 
* 18
cob=(3)
cfi=(83)
cfn=(382)
calls=1 40 
* 24
cob=(3)
cfi=(100)
cfn=(378)
calls=1 37 
* 20
cob=(3)
cfi=(103)
cfn=(374)
calls=1 38 
* 16
cob=(3)
cfi=(83)
cfn=(370)
calls=1 40 
* 24
cob=(3)
cfi=(83)
cfn=(366)
calls=1 40 
* 24
cob=(3)
cfi=(107)
cfn=(364)
calls=2 36 
* 36
cob=(3)
cfi=(106)
cfn=(362)
calls=1 34 
* 23
cob=(3)
cfi=(100)
cfn=(358)
calls=1 37 
* 20
cob=(3)
cfi=(103)
cfn=(354)
calls=1 38 
* 16
cob=(3)
cfi=(102)
cfn=(352)
calls=1 38 
* 6
cob=(3)
cfi=(85)
cfn=(350)
calls=1 36 
* 6
cob=(3)
cfi=(100)
cfn=(346)
calls=1 37 
* 20
cob=(3)
cfi=(99)
cfn=(344)
calls=1 44 
* 20
cob=(3)
cfi=(98)
cfn=(342)
calls=2 38 
* 44
cob=(3)
cfi=(97)
cfn=(340)
calls=1 35 
* 18
cob=(3)
cfi=(92)
cfn=(336)
calls=1 40 
* 24
cob=(3)
cfi=(83)
cfn=(332)
calls=1 40 
* 24
cob=(3)
cfi=(94)
cfn=(330)
calls=1 43 
* 18
cob=(3)
cfi=(92)
cfn=(326)
calls=2 40 
* 48
cob=(3)
cfi=(91)
cfn=(324)
calls=1 57 
* 21
cob=(3)
cfi=(87)
cfn=(320)
calls=1 41 
* 18
cob=(3)
cfi=(89)
cfn=(318)
calls=1 54 
* 23
cob=(3)
cfi=(87)
cfn=(314)
calls=1 41 
* 18
cob=(3)
cfi=(86)
cfn=(312)
calls=1 48 
* 18
cob=(3)
cfi=(85)
cfn=(310)
calls=1 36 
* 6
cob=(3)
cfi=(83)
cfn=(306)
calls=2 40 
* 48
fi=(6)
97 60
fi=(5)
535 60
fi=(6)
97 124
fe=(77)
301 40
fi=(6)
51 5
fi=(4)
+30 15
fe=(77)
304 30
+24 5
+3 10
+17 10
-96 10
fi=(6)
114 21
+9 11
+1 1
fi=(5)
482 1
fi=(6)
124 1
fi=(5)
482 2
fi=(6)
124 2
fi=(5)
482 2
fi=(6)
124 2
fi=(5)
482 4
+5 6
+1 3
fi=(6)
123 3
fi=(5)
488 3
-5 3
fi=(6)
123 6
+3 21
+3 20
+2 15
-59 4
fe=(77)
182 4
fi=(6)
73 4
fe=(77)
182 16
fi=(6)
-49 8
+1 4
+1 4
-2 4
+2 4
+3 4
-5 4
+2 4
-2 4
+1 8
+2 4
-2 4
+2 12
+2 8
-5 216
+1 108
+1 108
-2 108
+2 108
+3 108
-5 108
+2 108
-2 108
+1 216
+2 108
-2 108
+2 324
+2 216
+9 110
fi=(5)
253 220
+7 220
+4 220
fe=(77)
-94 440
fi=(4)
-28 282
fe=(77)
+29 188
+3 543
+8 430
+4 172
-3 86
+1 86
+2 346
-3 1
+1 1
+2 91
+1 87
-1 87
+2 522
+2 522
cfi=(78)
cfn=(290)
calls=87 756 
* 50135
+3 87
+1 174
-4 87
+4 435
fi=(5)
+79 372
+3 90
-3 286
+3 106
-3 106
+3 212
+1 212
+1 212
+25 660
407 24
fi=(6)
150 24
fi=(5)
407 168
fi=(6)
150 288
-19 448
+32 24
+1 16
+1 6
+3 4
+4 2
-2 2
+1 2
-3 2
+2 2
+2 2
-2 12
fi=(5)
273 2
+3 2
-3 2
+4 4
461 2
-1 4
+1 4
+1 2
cfi=(16) ./elf/../sysdeps/x86/dl-get-cpu-features.c
cfn=(496) __x86_cpu_features
calls=1 39 
* 5
cob=(3)
cfi=(81)
cfn=(302)
calls=1 61 
* 27
fi=(6)
164 2
fi=(5)
463 2
fi=(6)
164 10
-13 12
fi=(5)
384 54
+2 72
+4 18
+9 18
-9 36
+9 18
fi=(6)
150 36
fi=(5)
273 80
fi=(6)
140 10
+3 2
fi=(5)
273 10
fe=(77)
-98 21
+3 7
-1 7
+19 7
-18 14
349 10
cfn=(408)
calls=5 +7 
* 120
+1 40
175 28
fi=(5)
-52 12
-2 6
fe=(77)
301 3
fi=(6)
179 2
73 2
179 9
+2 2
+1 2
-1 1
+3 1
-3 4
+3 2
-3 10
+1 10
-1 5
+3 5
-3 20
+3 10
+8 6
fi=(5)
+61 12
+7 12
+4 12
fe=(77)
-94 24
fi=(4)
-28 18
fe=(77)
+29 12
+3 36
+8 30
+4 12
-3 6
+1 6
+2 36
+4 30
-4 6
+4 12
cfi=(78)
cfn=(290)
calls=6 756 
* 3014
+3 6
+1 12
-4 6
+4 30
fi=(5)
+79 20
+3 2
-3 6
+3 2
-3 2
+3 4
+1 4
+1 4
+25 36
407 6
fi=(6)
195 18
-16 24
+30 6
fe=(77)

fl=(38) ./elf/./elf/dl-hwcaps.c
fn=(132) copy_hwcaps
77 6
+6 2
-6 2
+6 2
-6 4
fi=(40) ./elf/./dl-hwcaps.h
-23 2
+2 4
+32 2
+1 2
+1 2
fe=(38)
-8 4
+1 4
-1 2
+1 8
cfi=(30) ./string/../sysdeps/x86_64/multiarch/memmove-vec-unaligned-erms.S
cfn=(134) mempcpy
calls=2 206 
* 24
+4 2
+2 2
+2 2
-3 2
+1 4
+1 4
+1 2
-11 4
cfi=(41) ./elf/./elf/dl-hwcaps_split.c
cfn=(118) _dl_hwcaps_split_masked
calls=2 -29 
* 131
* 4
cfi=(41)
cfn=(118)
calls=2 -29 
* 163
* 8
+13 12

fn=(110) _dl_important_hwcaps
175 4
+1 1
-1 6
+1 1
-1 1
+1 1
-1 1
+1 1
-1 1
+1 1
cfi=(11)
cfn=(28)
calls=1 408 
* 20
* 1
+3 1
-1 1
+1 1
-1 1
+1 1
+9 2
-9 1
+8 1
cfi=(19) ./elf/../sysdeps/x86/get-isa-level.h
cfn=(112) _dl_hwcaps_subdirs_active
calls=1 31 
* 48
fi=(40)
54 1
fe=(38)
188 2
-1 1
fi=(40)
56 1
+32 1
+1 1
+1 1
fe=(38)
-35 2
cfi=(41)
cfn=(118)
calls=1 -4 
* 20
* 2
fi=(40)
-1 1
+2 1
-2 1
+34 2
+1 2
+1 1
fe=(38)
-32 2
-1 2
+1 2
+1 2
-1 2
-3 4
cfi=(41)
cfn=(118)
calls=2 -4 
* 131
* 2
cfi=(41)
cfn=(118)
calls=1 -4 
* 143
* 6
+48 3
fi=(29) ./elf/../include/rtld-malloc.h
-47 1
cfi=(28) ./elf/./elf/dl-minimal-malloc.c
cfn=(82) __minimal_malloc
calls=1 -21 
* 24
fe=(38)
+49 2
-2 1
+2 1
fi=(40)
-51 1
fe=(38)
+57 2
-3 1
fi=(40)
-54 1
+2 4
+1 1
fe=(38)
+58 2
cfi=(41)
cfn=(120) _dl_hwcaps_split
calls=1 -90 
* 11
* 1
+2 1
-2 1
fi=(40)
-61 3
+2 1
-2 1
+34 2
+1 5
+1 1
fe=(38)
+40 10
+1 4
+1 2
+1 2
-1 2
-4 4
cfi=(41)
cfn=(118)
calls=2 -77 
* 131
* 2
cfi=(41)
cfn=(118)
calls=1 -77 
* 143
* 6
+8 5
+9 5
+3 8
-2 6
+14 1
+4 1
+1 2
+1 1
-20 2
+19 1
+1 1
-20 2
+8 2
+4 7
cfi=(43)
cfn=(126)
calls=1 -87 
* 18
+1 3
-14 9
+53 2
+1 4
+4 5
+1 1
-1 1
+1 2
+1 2
-2 5
+1 1
-1 1
+1 2
+1 2
-2 5
+5 1
+27 1
-5 1
+5 1
-7 1
+7 2
-7 5
+7 2
-5 1
+1 4
fi=(44) ./elf/../sysdeps/x86/dl-hwcap.h
57 6
fe=(38)
236 3
-3 1
+1 1
cfi=(23) ./string/../sysdeps/x86_64/multiarch/../multiarch/strlen-sse2.S
cfn=(66) strlen
calls=1 101 
* 16
+1 1
-1 1
+1 2
-5 6
+8 3
+2 1
+2 3
-2 1
+1 2
+4 5
+1 1
+3 3
+5 2
-1 2
+4 2
+1 2
+16 2
+7 2
-7 2
+7 1
-7 5
+7 2
fi=(29)
56 1
cfi=(28)
cfn=(82)
calls=1 -21 
* 24
* 1
fe=(38)
282 2
+7 1
+1 1
+1 4
-1 5
+1 1
cfn=(132)
calls=1 77 
* 44
+1 5
cfn=(132)
calls=1 77 
* 366
+11 1
-8 1
+1 1
+7 2
+2 1
-2 1
+34 1
-10 1
+10 4
-7 2
+7 2
+10 4
-1 1
+1 2
-1 2
+1 1
-90 2
+86 1
+4 3
-4 4
-3 1
+3 1
cfi=(30)
cfn=(134)
calls=1 206 
* 17
* 2
-3 1
+3 1
cfi=(30)
cfn=(134)
calls=1 206 
* 17
* 2
+3 2
-3 6
+3 5
+1 12
+1 2
-2 1
+2 1
cfi=(30)
cfn=(134)
calls=1 206 
* 14
* 2
-2 2
+5 6
cfi=(30)
cfn=(134)
calls=2 206 
* 28
* 4
+2 16
+6 1
-1 3
+1 7
-1 22
+5 7
+3 2
-3 2
+3 2
-3 4
+3 4
-3 4
+3 4
+1 36
+1 12
-1 12
+1 24
-2 12
+1 24
-1 42
260 1
+1 1
-1 2
+2 1
-1 1
+1 3
-1 2
+2 2
+7 4
370 9
+3 1
+2 2
-1 1
+1 1
-2 2
+2 2
-1 1
-1 2
+5 2
+3 2
-6 2
+2 6
+3 1
+1 2
-6 2
+6 3
+7 7
+1 1
-1 2
+3 2
-3 3
+1 3
-1 6
+3 6
+3 3
-21 1
-59 2
+86 9
254 2

fl=(67)
fn=(218) _dl_map_object_deps
143 4
+1 2
-1 2
+1 1
-1 1
+1 1
-1 1
+1 1
-1 5
+1 1
-8 1
+8 2
-8 1
-6 1
+6 1
-8 1
+16 1
-15 1
+1 1
+6 1
+24 4
-28 2
-2 1
+31 1
-33 2
+2 2
+30 2
-30 1
-1 4
+7 4
+24 2
-32 1
+60 1
-60 2
+54 1
+46 1
-64 1
fi=(74) ./elf/../include/scratch_buffer.h
-87 2
fe=(67)
+87 1
fi=(74)
-86 1
fe=(67)
184 1
+44 4
-31 1
-4 1
+4 6
-4 4
+4 8
+11 14
-18 2
+18 4
417 10
+2 3
+3 3
-3 9
+3 6
fi=(29)
56 3
cfi=(28)
cfn=(82)
calls=3 -21 
* 72
fe=(67)
423 9
fi=(29)
56 3
fe=(67)
423 3
+6 3
+1 15
cfi=(30)
cfn=(86) memcpy
calls=3 219 
* 30
+1 18
cfi=(30)
cfn=(86)
calls=3 219 
* 30
+4 3
-1 3
+5 15
188 8
+22 12
+8 3
-3 3
+1 3
+2 3
+3 3
-4 3
+4 9
-31 3
+31 3
-31 18
+42 12
-2 6
+2 12
cfi=(53)
cfn=(176)
calls=6 -57 
* 12049
* 6
+1 12
+9 6
+2 12
+5 3
+6 3
+2 3
-8 6
+3 3
+1 3
+1 3
+1 3
+4 15
+4 18
+1 9
-43 328
+1 164
+6 24
cfi=(37) ./elf/./elf/dl-load.c
cfn=(146) _dl_dst_count
calls=6 +10 
* 312
* 30
+38 228
-45 15
fi=(74)
85 3
fe=(67)
448 5
+4 4
+11 5
fi=(29)
56 1
cfi=(28)
cfn=(82)
calls=1 -21 
* 24
fe=(67)
465 3
fi=(29)
56 1
fe=(67)
465 1
+5 1
+2 1
-2 1
+1 1
+3 1
-4 2
+4 1
+4 15
+7 5
-2 5
+2 5
-2 5
+2 5
+5 5
-16 15
+21 3
+37 2
+15 1
-11 1
+11 1
-14 2
+20 1
-1 4
+1 4
-1 5
cfi=(13) ./elf/./elf/dl-sort-maps.c
cfn=(252) _dl_sort_maps
calls=1 304 
* 331
+5 1
+2 1
+1 1
+1 1
-2 1
+2 2
+7 3
+3 2
+3 8
442 12
-1 5
+1 10
183 6
449 2
198 37
+3 3
fi=(74)
-70 9
cfi=(73) ./malloc/./malloc/scratch_buffer_set_array_size.c
cfn=(248) __libc_scratch_buffer_set_array_size
calls=3 30 
* 57
fe=(67)
+70 6
+4 6
547 4
cfi=(30)
cfn=(86)
calls=1 219 
* 18
* 3

fn=(220)
61 12
+7 6
-4 12
+1 6
-1 48
cfi=(37)
cfn=(182) _dl_map_object
calls=6 1971 
* 11647
* 6
+5 12

fl=(134)
fn=(494) check_match
31 21
+1 3
-1 6
+1 9
+1 9
+2 6
+1 6
+12 9
+3 6
+2 9
cfi=(32)
cfn=(96)
calls=3 +78 
* 202
* 6
+4 6
+1 18
+1 9
cfi=(32)
cfn=(96)
calls=3 +72 
* 118
+5 6
-24 6
+24 6
-24 3
+24 9

fn=(492)
74 27
+4 3
-4 3
+1 3
-1 3
+2 6
+2 9
+37 3
-37 9
+1 6
+2 9
+3 25
+2 3
+1 9
-1 3
+1 3
-1 3
+1 3
cfn=(494)
calls=3 -56 
* 473
* 3
+3 6
+3 6
+23 27

fl=(117)
fn=(410)
117 20
+5 5

fn=(530) munmap
117 4
+5 1

fl=(28)
fn=(82)
35 116
+1 87
+11 84
+3 28
-3 28
+3 56
-3 2
+3 1
-3 1
+3 110
+18 29
+1 29
+2 116
-16 8
+1 4
+2 2
+1 14
cfi=(61)
cfn=(202)
calls=2 -12 
* 16
* 2
+2 4
+2 4
+2 2
+4 2
-4 4
-23 1
-1 1
+1 1
+1 2
-2 2

fn=(78) __minimal_calloc
82 10
-4 40
+7 10
+1 30
fi=(29)
-30 10
cfi=(28)
cfn=(82)
calls=10 -21 
* 273
fe=(28)

fn=(152) __minimal_free
97 4

fl=(41)
fn=(124) _dl_hwcaps_contains
67 12
+1 6
+9 6

fn=(120)
25 45
+1 45
+4 36
+4 48
+1 12
-1 24
+2 24
+5 27
cfi=(42) ./string/../sysdeps/x86_64/multiarch/../multiarch/strchr-sse2.S
cfn=(122) index
calls=9 -8 
* 207
+4 18
-3 18
+1 6
+3 6
+1 42
-20 6
+20 18
-4 6
cfi=(23)
cfn=(66)
calls=3 +58 
* 48
* 3
+3 3
-3 6

fn=(118)
51 33
+3 22
cfn=(120)
calls=11 -29 
* 463
* 6
cfn=(120)
calls=3 -29 
* 174
* 28
+2 9
+1 27
+1 42
cfn=(124)
calls=6 +9 
* 24
* 12
+4 22

fl=(59) ./io/../sysdeps/unix/sysv/linux/fstat64.c
fn=(198) fstat
29 4
+1 8
+5 12
cfi=(60) ./io/../sysdeps/unix/sysv/linux/fstatat64.c
cfn=(200) fstatat
calls=4 154 
* 28

fl=(14) ./elf/../sysdeps/unix/sysv/linux/brk_call.h
fn=(30) brk
24 2
fi=(15) ./elf/../sysdeps/unix/sysv/linux/brk.c
+13 1
+1 2
+6 1
+1 1
fe=(14)

fl=(11)
fn=(28)
408 224
+9 32
-9 126
+9 10
+17 160
+2 32
-9 22
+1 22

fn=(22) __GI___tunables_init
282 8
-9 3
+34 5
71 245
+6 48
-3 48
+3 5349
357 8
81 96
+5 144
fi=(12) ./elf/./elf/dl-tunables.h
+54 48
fe=(11)
-54 48
fi=(12)
+54 48
+1 120
-1 120
+1 120
fe=(11)
323 192
-18 7104
+6 9744
fi=(12)
140 864
+1 864
-1 8
+1 32
-1 40
fe=(11)
+12 96

fn=(58) __GI___tunable_set_val
158 30
+2 5
cfn=(60) do_tunable_update_val
calls=5 -61 
* 190

fn=(60)
99 5
+3 15
fi=(22) ./elf/./dl-tunable-types.h
-12 5
fe=(11)
+21 5
+1 5
fi=(22)
-22 5
fe=(11)
+22 15
+1 25
fi=(12)
+8 10
fe=(11)
+13 5
+1 5
+1 5
+1 5
+1 5
fi=(12)
-16 5
fe=(11)
-6 10
fi=(12)
+15 5
fe=(11)
-12 15
+4 20
+7 10
+1 10

fl=(47) ./elf/./elf/dl-debug.c
fn=(154) _dl_debug_initialize
56 1
+3 2
+4 1
+22 1
+10 1
-32 2
+1 1
+21 2
+5 2
+1 1
+4 1
-4 1
-1 1
+2 1
+3 1
+4 2
+8 2
-50 3
+39 6

fn=(194) _dl_debug_update
41 4
-1 8
+4 8
+4 4

fn=(160) _dl_debug_state
117 2

fl=(65) ./io/../sysdeps/unix/sysv/linux/close_nocancel.c
fn=(212) __GI___close_nocancel
26 16
+1 4

fl=(50)
fn=(214) _dl_audit_objopen
78 12

fn=(162) _dl_audit_activity_map
29 7
+2 1
-1 1
+1 2
+6 8

fn=(920)
119 4

fn=(2296) _dl_audit_objclose
98 20

fn=(526) _dl_audit_activity_nsid
45 12
+2 9
+4 3

fl=(68) ./io/../sysdeps/unix/sysv/linux/stat64.c
fn=(226) stat
28 10
+1 40
cfi=(60)
cfn=(200)
calls=10 154 
* 88

fl=(141)
fn=(516)
76 40
+3 40
+2 40
+10 40
+6 40
+1 40
+1 40
+1 40
+1 40
+1 40
+1 40
+4 40
+1 40
+3 40
+1 40
+2 40
+1 40
+1 40
+1 40
+1 40
+1 40
+2 40
+7 40
+1 40
+1 40
cfi=(142)
cfn=(518)
calls=40 -84 
* 28886
+1 40
+5 40
+1 40
+1 40
+2 40
+1 40
+1 40
+1 40
+1 40
+1 40
+1 40
+2 40
+2 40
+4 40
+2 40

fl=(17) ./elf/../sysdeps/x86/cpu-features.c
fn=(44) update_active.constprop.0
43 7
+4 1
+28 1
+9 1
-27 1
-1 1
-1 1
+25 1
-4 1
-20 1
+20 1
-11 1
+22 1
-32 2
+25 1
-14 1
-10 1
+20 1
+7 1
-18 1
+15 1
+8 1
-14 1
+27 1
-36 1
+18 1
+4 1
-4 1
+5 1
+4 1
+1 1
-19 1
+13 1
+5 2
-27 1
+28 2
+1 1
+7 1
-27 1
+6 1
+14 1
-11 1
+18 1
-7 1
-7 1
+5 1
+3 1
+2 1
-2 1
+3 1
-1 2
+1 2
+3 2
-4 1
+4 1
+8 2
+4 2
+2 4
+96 1
-1 2
+4 3
+4 1
-4 1
+4 1
+67 3
+4 3
fi=(19)
31 1
-3 1
+3 1
-1 2
fe=(17)
296 1
+1 8
-75 3
+1 2
+3 1
-1 1
+9 1
-5 1
+2 1
-2 1
+5 1
fi=(19)
32 3
+4 3
fe=(17)
+83 2
+2 1
+3 2
+10 1
+10 2
-10 1
+10 1
-10 2
+6 4
+2 4
+7 4
+49 1
+12 1
-12 2
fi=(19)
39 3
+1 4
+5 1
-7 1
+7 3
+2 1
+1 2
+3 5
+2 4
+1 2
+1 2
+6 1
-4 1
+4 1
-3 2
fe=(17)
+73 1
-5 2
+4 1

fn=(38) init_cpu_features.constprop.0
399 1
+16 1
-16 6
+3 1
+1 1
+1 1
+11 2
+3 6
687 3
+1 1
+3 2
+1 1
+6 1
+1 1
+1 1
+1 2
fi=(20) ./elf/../sysdeps/x86/dl-cacheinfo.h
+1 1
+2 1
+14 2
846 1
+1 1
-4 1
+39 1
-38 1
+2 1
+2 1
-1 1
+2 1
+34 1
-35 1
+2 1
+33 1
+22 1
-56 1
+2 1
-6 1
+61 1
-56 1
+1 1
+1 1
+1 1
+1 1
+51 1
+26 2
+8 2
-8 1
+8 4
cfi=(11)
cfn=(28)
calls=1 408 
* 20
* 1
+5 2
-3 2
+3 2
cfi=(11)
cfn=(28)
calls=1 408 
* 20
* 1
+2 1
+3 2
-3 2
+3 2
cfi=(11)
cfn=(28)
calls=1 408 
* 20
* 1
+1 5
-56 7
+72 1
-12 6
cfi=(11)
cfn=(28)
calls=1 408 
* 20
+1 2
-1 1
+1 3
+14 2
-8 5
+3 3
-3 1
cfi=(11)
cfn=(28)
calls=1 408 
* 20
+3 4
-3 1
+3 4
cfi=(11)
cfn=(58)
calls=1 158 
* 45
+1 8
cfi=(11)
cfn=(58)
calls=1 158 
* 45
+1 10
cfi=(11)
cfn=(58)
calls=1 158 
* 45
+3 10
cfi=(11)
cfn=(58)
calls=1 158 
* 45
+2 8
cfi=(11)
cfn=(58)
calls=1 158 
* 45
+10 2
fe=(17)
706 1
fi=(20)
981 1
+9 1
fe=(17)
706 1
fi=(20)
987 1
-6 1
+8 1
-1 1
+4 1
fe=(17)
706 1
fi=(20)
990 1
+1 1
fe=(17)
706 1
cfi=(11)
cfn=(28)
calls=1 408 
* 18
+4 3
+14 1
-1 2
+1 3
+47 1
-1 1
+1 1
874 8
fi=(20)
+39 11
fe=(17)
775 3
+27 1
+72 1
-82 2
+1 3
+2 3
+1 2
+2 1
+1 1
-1 3
fi=(20)
-78 2
cfn=(50) handle_intel.constprop.0
calls=1 255 
* 447
+1 1
-1 1
+1 1
cfn=(50)
calls=1 255 
* 491
+1 1
-1 1
+1 1
cfn=(50)
calls=1 255 
* 518
+4 1
-4 2
+1 1
+3 1
cfn=(50)
calls=1 255 
* 466
+2 1
-2 1
+2 1
cfn=(50)
calls=1 255 
* 458
+3 1
-2 1
-1 1
+3 1
cfn=(50)
calls=1 255 
* 438
+2 1
-2 1
+2 1
cfn=(50)
calls=1 255 
* 439
+3 1
-2 2
-1 1
+3 1
cfn=(50)
calls=1 255 
* 482
+2 1
-2 1
+2 1
cfn=(50)
calls=1 255 
* 483
+3 1
-2 1
-1 1
+3 1
cfn=(50)
calls=1 255 
* 509
+2 1
-2 1
+2 1
cfn=(50)
calls=1 255 
* 510
+2 1
-2 1
+2 1
cfn=(50)
calls=1 255 
* 511
+2 4
-2 1
+2 1
cfn=(56) get_common_cache_info.constprop.0
calls=1 476 
* 229
874 1
-6 3
+6 1
-6 1
+6 3
-1 1
-5 6
fe=(17)
424 6
cfn=(40) get_common_indices.constprop.0
calls=1 -99 
* 71
303 3
+1 2
+1 6
+5 2
429 1
cfn=(44)
calls=1 43 
* 187
+2 1
+2 1
701 1
431 2
564 2
+7 2
+2 1
+4 2
+6 2
+2 1
422 2
-3 1
311 6
+5 2
+1 7
433 4
+1 4
+69 1
+10 9
+42 1
+1 1
434 11
+55 3

fn=(40)
325 1
+4 4
+3 3
+5 2
-5 1
+5 1
-5 1
+4 1
+1 1
+1 4
+1 4
+1 3
+1 2
+7 2
+2 5
+5 1
-5 1
+5 1
-5 1
+5 1
-5 2
+5 1
+7 1
-7 4
+7 1
+1 3
+6 1
-6 4
+6 1
fi=(18) ./elf/../sysdeps/unix/sysv/linux/x86/dl-minsigstacksize.h
24 2
+3 2
+1 2
+37 3
+7 1
+2 1
fe=(17)
384 2

fl=(72) ./io/../sysdeps/unix/sysv/linux/pread64_nocancel.c
fn=(244) __pread64_nocancel
25 2
+1 8
+1 2

fl=(7) ./elf/./elf/dl-minimal.c
fn=(12) __rtld_malloc_init_stubs
43 2
+1 2
+1 2
+1 2
+1 1

fn=(486) lookup_malloc_symbol
61 8
+3 4
-3 16
+3 4
-3 4
+3 8
-1 4
+1 12
cfi=(78)
cfn=(290)
calls=4 756 
* 2143
+4 28
+1 28
+2 4
fi=(132) ./elf/./dl-sym-post.h
-30 8
+12 12
fe=(7)
+19 24

fn=(142) strsep
242 6
+2 2
+1 4
+4 47
+7 112
-2 56
+13 1
+4 4
-22 14
+11 14
-11 30

fn=(482) __rtld_malloc_init_real
76 1
+10 1
fi=(131) ./elf/../sysdeps/generic/dl-hash.h
-41 1
fe=(7)
+31 1
fi=(131)
-32 1
fe=(7)
+32 5
+11 1
-1 1
fi=(131)
-43 1
+5 3
+14 4
-17 3
+3 15
+14 20
-17 15
fe=(7)
+46 2
fi=(131)
-24 1
fe=(7)
+22 1
+2 2
fi=(131)
-19 1
fe=(7)
+19 1
cfn=(486)
calls=1 -30 
* 560
+1 3
-1 1
+1 1
cfn=(486)
calls=1 -31 
* 567
+1 3
-1 1
+1 1
cfn=(486)
calls=1 -32 
* 611
+1 3
-1 1
+1 1
cfn=(486)
calls=1 -33 
* 569
+5 1
+1 1
+1 1
+1 1
+1 7

fl=(135) ./elf/./elf/dl-call-libc-early-init.c
fn=(498) _dl_call_libc_early_init
29 2
-2 1
+6 3
-6 1
+6 3
-6 1
+6 1
cfi=(134)
cfn=(492)
calls=1 +41 
* 230
+4 2
+2 4
+2 1
-1 1
+1 2
-1 1
cob=(3)
cfi=(136)
cfn=(500)
calls=1 -7 
* 1123

fl=(42)
fn=(122)
33 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 20
+1 16
+4 16
+1 16
+1 16
+1 16
+2 16
+4 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+1 4
+52 4
+4 4
+1 4
+1 4
+1 4
+2 4

fl=(222) ./elf/./elf/dl-call_fini.c
fn=(2282) _dl_call_fini
24 20
+4 10
+6 5
-2 5
+3 10
+3 3
+1 3
-1 3
+1 6
+3 12
+1 3
cob=(4)
cfi=(150)
cfn=(2322)
calls=1 -43 
* 90
cob=(5)
cfi=(145)
cfn=(2298)
calls=1 -43 
* 90
cob=(6)
cfi=(151)
cfn=(2284)
calls=1 -43 
* 13
-1 12
+5 5
+1 10
+1 3
+1 3
-1 3
+1 6
-1 3
cob=(2)
cfi=(52)
cfn=(2338)
calls=1 -49 
* 3
cob=(2)
cfi=(52)
cfn=(2320)
calls=1 -49 
* 3
cob=(2)
cfi=(52)
cfn=(2294)
calls=1 -49 
* 3
+1 8

fl=(1) ???
fn=(0) 0x000000000001ab70
0 2
cfi=(2)
cfn=(2) _dl_start
calls=1 520 
0 160544
0 10
cfi=(144) ./elf/./elf/dl-init.c
cfn=(534) _dl_init
calls=1 81 
0 461
0 3
cob=(6)
cfi=(151)
cfn=(570)
calls=1 0 
0 2685751913

fl=(129) ./elf/./elf/dl-find_object.c
fn=(474) _dl_find_object_init
582 3
+3 1
+2 2
+13 1
cfn=(478) _dlfo_process_initial
calls=1 -95 
* 109
+1 1
-1 1
+1 1
fi=(29)
56 1
cfi=(28)
cfn=(82)
calls=1 -21 
* 24
fe=(129)
601 1
fi=(29)
56 1
fe=(129)
603 2
+3 2
+5 1
+1 1
cfn=(478)
calls=1 505 
* 360
+3 3
+10 4
-37 2
cfi=(130)
cfn=(476)
calls=1 95 
* 64
* 1
+29 2
cfn=(480) _dlfo_sort_mappings
calls=1 -59 
* 127
+3 6
+2 1

fn=(480)
558 2
+3 4
+4 1
+1 1
-1 1
+1 2
-1 2
+1 2
-1 2
+1 10
+1 36
-1 18
+8 9
+1 6
-1 3
-13 6
+14 9
+1 6
-15 6
+17 1

fn=(478)
505 12
+1 2
+3 4
+5 12
+12 4
-11 6
+1 10
-1 20
+3 36
+3 32
-7 8
+38 6
-2 2
+2 8
-26 16
+7 24
+3 4
-1 4
+1 4
-1 8
cfi=(130)
cfn=(476)
calls=4 95 
* 231
+2 16

fl=(75) ./elf/./elf/dl-version.c
fn=(262) _dl_check_map_versions
155 35
+15 5
-15 5
+15 10
+2 20
+2 5
+1 5
+2 10
+3 6
-16 6
+20 3
-28 3
+24 3
+4 18
+16 6
36 3
200 3
36 18
200 6
36 3
200 3
36 18
+1 20
-1 40
+2 78
cfi=(55) ./elf/./elf/dl-misc.c
cfn=(184) _dl_name_match_p
calls=26 +30 
* 2368
* 52
204 12
+4 18
+5 6
fi=(253) ./elf/../sysdeps/generic/_itoa.h
76 18
fe=(75)
213 12
+4 12
+1 12
-1 6
+4 6
-3 6
+3 6
-3 18
-1 56
+1 56
-1 28
+4 28
-3 28
+3 28
-3 209
56 136
+8 102
+6 102
+16 34
+1 68
+2 34
+5 306
+14 1128
+12 1590
+4 530
-30 1060
231 136
+3 102
+5 28
-24 28
110 34
+3 136
cfi=(32)
cfn=(96)
calls=34 +18 
* 1587
* 102
224 136
+1 3
cfi=(32)
cfn=(96)
calls=1 -94 
* 57
* 2
+3 14
+15 18
+5 3
-50 3
+59 15
+3 6
+3 21
+3 9
+4 58
-7 232
+3 177
+8 9
+6 8
fi=(29)
44 4
fe=(75)
280 8
fi=(29)
44 4
cfi=(28)
cfn=(78)
calls=4 +38 
* 136
fe=(75)
281 8
-2 4
fi=(29)
44 4
fe=(75)
281 4
+13 4
-3 4
+3 16
+2 8
+3 12
+4 18
+18 28
-15 28
+2 28
-2 28
+2 28
-2 28
+2 56
-2 6
+2 6
-2 6
+2 6
-2 6
+2 12
+2 34
+1 34
-1 102
+1 34
+1 34
-2 34
+2 68
+1 102
+3 102
+8 18
+5 3
-28 3
+33 6
+3 6
+20 58
-14 122
-2 58
+6 58
+1 58
+1 58
-1 174
+1 58
-1 58
+1 58
+1 58
+3 183
+12 6
+1 6
+1 6
+1 4
+19 45
164 2
-8 2
257 5
+17 3
+60 2
-40 2
+76 4
+2 4
+4 2
-4 104
+1 52
+2 1
+1 2
-1 1
+1 1
cfi=(32)
cfn=(264)
calls=1 125 
* 31
* 2

fn=(260) _dl_check_all_versions
392 5
+4 5
-2 2
+4 30
cfn=(262)
calls=5 155 
* 13699
-2 5
+2 15
-1 5
-1 10
+5 7

fl=(55)
fn=(230) _dl_sysdep_read_whole_file
36 1
+3 1
-3 5
+3 1
-3 2
+3 1
cfi=(56) ./io/../sysdeps/unix/sysv/linux/open64_nocancel.c
cfn=(188) __open_nocancel
calls=1 -8 
* 16
+1 2
+23 7
-21 4
cfi=(59)
cfn=(198)
calls=1 -13 
* 13
* 2
+2 2
+3 2
+13 2
cfi=(65)
cfn=(212)
calls=1 -34 
* 5
* 1
-11 6
cfi=(61)
cfn=(202)
calls=1 -2 
* 8
* 2

fn=(184)
68 230
+1 92
cfi=(32)
cfn=(96)
calls=46 +62 
* 1279
* 92
+3 46
+2 92
+6 46
-6 92
+1 168
cfi=(32)
cfn=(96)
calls=56 +56 
* 1803
* 112
+8 10
-13 10
+13 66
-1 36
+1 108

fl=(73)
fn=(248)
30 27
+4 3
+1 6
+10 6
+18 3
-17 3
+17 9

fl=(13)
fn=(26) _dl_sort_maps_init
295 1
+1 4
cfi=(11)
cfn=(28)
calls=1 408 
* 19
+2 3
-1 1
+2 2

fn=(252)
304 22
+8 2
-8 2
+8 4
+4 16
216 2
-28 2
-2 2
+1 4
+29 2
-28 8
+1 2
-1 2
+1 2
-1 4
+1 8
-1 8
+1 8
-1 16
+28 2
+8 2
-1 2
+1 2
-8 10
+8 4
-8 2
+8 2
-3 4
+5 26
+2 10
-83 50
cfn=(254) dfs_traversal.part.0
calls=10 -5 
* 385
+86 30
+18 8
+13 2
+54 2
-47 8
cfi=(30)
cfn=(86)
calls=2 -50 
* 36
+13 8

fn=(254)
140 80
+10 10
-2 10
+2 20
+2 28
-7 34
+7 68
+9 20
+15 30
+1 10
+1 60
-17 15

fl=(20)
fn=(52) intel_check_word.constprop.0
123 72
-4 72
+10 96
-10 24
+10 48
+2 48
+71 48
fi=(21) ./elf/../bits/stdlib-bsearch.h
32 24
fe=(20)
202 120
-71 96
+2 60
+2 120
+8 120
+51 96
+22 48
fi=(21)
28 48
-1 96
+2 216
+2 168
+1 84
fe=(20)
+78 168
+3 324
fi=(21)
-82 264
-2 528
+2 480
+1 240
fe=(20)
+78 480
+15 12
246 96
fi=(21)
37 120
fe=(20)
155 36
+3 36
-6 12
+3 24
+9 24
+1 24
+22 21
-32 63
+3 63
+4 64
+2 128
+3 84
+1 50
+1 38
+1 24
+2 11
+2 22
+6 14
+3 8
+1 12
-3 12
-5 4
+2 4
+1 4
-2 4
-1 4
+2 8
-2 4
+3 4
-2 12
+2 12
+11 2

fn=(50)
255 24
-5 12
+17 24
-17 72
+11 12
+1 12
+5 36
+4 24
+34 96
-29 12
+3 24
-3 12
+3 36
cfn=(52)
calls=12 123 
* 4032
+2 24
+3 60
cfn=(52)
calls=12 123 
* 1216
+2 24

fn=(56)
476 2
+16 1
-16 1
+19 1
+8 1
-27 3
+15 1
-15 3
+17 1
+1 1
-1 1
+13 2
-5 1
+17 1
+5 3
+4 2
675 4
+1 5
+4 2
+7 1
+3 1
-2 1
+2 1
-1 1
+1 5
532 5
+3 1
-3 1
+3 8
+6 2
-6 9
+6 6
+4 26
+14 2
+4 1
+3 1
+1 1
-4 2
+3 3
+6 2
-37 6
+7 8
+8 2
+4 1
+1 1
-1 2
+18 2
-69 8
+75 4
+8 7
+2 2
-2 1
+6 3
+3 1
+1 5
-4 3
+21 2
-21 4
+3 1
+1 4
-4 1
+6 4
+3 2
+5 1
+2 2
+1 1
+1 1
-2 2
+1 2
-19 5
+46 3
+1 2
+1 2
+2 2
-1 3
-23 2
-7 1
+11 2
+3 1
+2 4
+1 1
+5 2

fl=(46) ./string/./string/strdup.c
fn=(148) strdup
40 16
+1 4
cfi=(23)
cfn=(66)
calls=4 +60 
* 118
* 4
fi=(254) ./string/../include/rtld-malloc.h
+15 8
cfi=(28)
cfn=(82)
calls=4 -21 
* 96
fe=(46)
-12 8
+4 4
-1 12
+1 8
-1 4
cfi=(30)
cfn=(86)
calls=4 219 
* 48

fl=(27) ./elf/./elf/dl-object.c
fn=(90) _dl_add_to_namespace_list
31 4
+2 4
-2 8
+2 4
-2 8
+2 4
cfi=(25)
cfn=(92)
calls=4 +11 
* 8
+2 35
+3 36
+2 3
+2 3
+4 3
+4 3
-4 6
+1 6
+1 3
+3 3
-3 3
+3 6
-1 3
cfi=(25)
cfn=(92)
calls=3 -6 
* 6
-4 1
+4 1
-4 2
+1 2
+1 1
+3 1
-3 1
+3 2
-1 1
cfi=(25)
cfn=(92)
calls=1 -6 
* 2
-5 2

fn=(76) _dl_new_object
59 52
+3 8
+21 3
-3 3
+3 3
cfi=(23)
cfn=(66)
calls=3 +18 
* 66
+4 6
-4 3
+9 3
-9 9
fi=(29)
-39 6
cfi=(28)
cfn=(78)
calls=3 +38 
* 129
fe=(27)
+39 1
fi=(29)
-39 2
cfi=(28)
cfn=(78)
calls=1 +38 
* 40
* 4
fe=(27)
+51 8
+5 4
+4 4
-6 4
+2 4
+4 4
-5 4
+4 4
+1 4
-1 4
+1 8
cfi=(30)
cfn=(86)
calls=4 219 
* 51
* 8
+2 4
+13 8
+6 1
+2 7
+3 2
-3 21
+3 6
+2 4
+4 4
+3 14
fi=(4)
1354 3
fe=(27)
139 2
+2 1
-2 2
fi=(4)
1354 45
fe=(27)
139 30
+2 15
-2 30
+16 8
-5 4
+5 4
-6 4
+30 4
-24 4
-6 4
+6 8
+2 6
+3 6
-3 6
+7 12
+4 6
+8 1
+3 1
+10 3
-10 3
+10 9
+2 3
+21 3
-21 3
cfi=(23)
cfn=(66)
calls=3 -90 
* 102
* 9
+17 3
-13 9
+50 9
cfi=(30)
cfn=(134)
calls=3 -39 
* 44
* 3
+5 6
+1 6
-1 100
+1 100
+2 6
+3 3
+3 3
+4 36
131 8
-8 3
-4 6
+34 1
+7 4
+8 12
fi=(29)
56 6
cfi=(28)
cfn=(82)
calls=3 -21 
* 72
* 3
fe=(27)
200 12
64 2
+2 3
+1 2
+4 6
+6 2

fl=(23)
fn=(66)
101 21
+1 21
+1 21
+1 21
+1 21
+1 21
+1 21
+2 21
+2 21
+31 21
+1 21
+1 21
+1 21
+1 21
+1 12
+2 12
+4 9
+1 9
+1 9
+1 9
+1 9
+1 9
+1 9
+1 9
+1 9
+1 9
+1 9
+1 9
+5 72

fl=(24) ./elf/../misc/sbrk.c
fn=(68) sbrk
37 4
+3 1
+18 2
+4 2
+16 5

fl=(30)
fn=(86)
219 21
+6 21
+1 21
+2 14
+1 14
+1 14
+2 8
+1 8
+1 8
+2 8
+80 7
+1 7
+2 1
+4 1
+1 1
+1 1
+1 1
+1 1
+4 1
+2 1
+39 6
+1 6
+1 6
+1 6
+1 6
+7 6
+1 6
+1 6
+1 6
+1 6
+1 6
+1 6
+11 6
+1 6
+2 6
+1 6
+1 6

fn=(134)
206 37
+1 37
+1 37
+17 37
+1 37
+2 7
+1 7
+1 7
+2 6
+1 6
+1 6
+2 6
+80 30
+1 30
+2 10
+4 10
+1 5
+1 5
+1 3
+1 3
+1 3
+1 3
+2 3
+2 5
+6 5
+1 5
+1 5
+1 5
+1 5
+29 20
+1 20
+1 20
+1 20
+1 20
+7 1
+1 1
+1 1
+1 1
+1 1
+1 1
+1 1
+11 1
+1 1
+2 1
+1 1
+1 1

fl=(54)
fn=(178)
32 7
+9 7
+1 14
+1 7
+4 7
+1 7
+1 7
+1 7
+1 7
+2 14
+2 7
+1 7
+3 14
+2 7
+19 7
+1 7

fl=(69) ./elf/./elf/dl-cache.c
fn=(238) _dl_cache_libcmp
367 19
+1 66
+4 100
-2 100
+2 100
-2 200
+20 194
+2 194
-24 81
+28 81
+1 81
-29 162
+32 9
-28 6
+8 3
-2 6
+1 6
+1 6
-2 3
+2 3
+2 9
-3 3
+3 3
+2 6
+9 48

fn=(228) _dl_load_cache_lookup
413 10
+2 4
+3 6
+69 3
+5 6
+3 10
cfn=(234) search_cache
calls=2 206 
* 2218
* 2
+15 4
+4 4
+8 4
cfi=(23)
cfn=(66)
calls=2 101 
* 68
+2 2
-2 2
+1 10
+1 2
cfi=(30)
cfn=(86)
calls=2 219 
* 20
* 2
+1 2
cfi=(46)
cfn=(148)
calls=2 40 
* 170
+1 6
421 5
cfi=(55)
cfn=(230)
calls=1 36 
* 83
* 1
+8 6
+1 8
+3 3
+1 1
-1 3
fi=(70) ./elf/../sysdeps/generic/dl-cache.h
194 1
+1 5
fe=(69)
441 1
+1 2

fn=(528) _dl_unload_cache
536 4
-1 1
+3 2
cfi=(117)
cfn=(530)
calls=1 117 
* 5
+1 1
+4 1
+2 2

fn=(234)
206 18
+2 2
-2 8
fi=(71) ./elf/../sysdeps/x86/dl-procinfo.h
39 4
+3 6
cfi=(32)
cfn=(96)
calls=2 +89 
* 130
* 8
fe=(69)
211 10
cfi=(11)
cfn=(28)
calls=2 408 
* 40
* 2
+17 4
-12 4
+15 2
-15 8
359 4
228 8
+2 80
+1 16
-37 32
+37 16
+4 32
+4 48
cfn=(238)
calls=16 367 
* 1200
+1 32
356 14
+1 10
228 20
+8 22
+14 6
+3 6
+2 12
cfn=(238)
calls=3 367 
* 289
* 6
+2 1
-9 6
-35 6
+1 2
-1 16
+1 2
-1 16
+54 4
+10 4
+1 6
+7 4
fi=(70)
125 10
fe=(69)
294 4
+9 4
+3 4
+5 2
+1 6
+28 4
+23 18

fl=(78)
fn=(294) do_lookup_x
348 1096
+1 137
-1 548
+6 137
-6 274
+7 137
+41 137
-30 274
+30 137
-30 548
+14 1689
+8 563
-4 563
+1 563
+3 2252
+1 1126
+3 563
-3 563
+4 1126
+7 563
-3 1126
-2 563
+5 1689
+3 3941
+99 1302
359 1126
+3 1126
+4 1126
+4 1126
+4 1126
fi=(4)
141 258
+1 387
fe=(78)
460 258
fi=(80) ./elf/../sysdeps/generic/dl-protected.h
29 516
fe=(78)
467 948
+16 258
+1 129
+1 258
-78 423
-1 282
+2 282
+2 137
+6 548
-6 137
+6 959
+7 564
-10 1585
+3 132
-1 264
+1 132
-1 132
+2 264
-1 1584
cfn=(296) check_match
calls=132 71 
* 15947
+4 396
+3 6
+82 8
+1 1096
-35 63
-17 16
172 64
437 1161

fn=(290)
756 1781
fi=(79) ./elf/../sysdeps/generic/dl-new-hash.h
74 137
+3 274
-8 137
+1 274
+10 137
+1 274
-1 746
+1 1492
+20 825
-2 825
+6 825
-3 1650
+2 825
-30 825
+3 1650
fe=(78)
758 137
+1 137
+3 137
-4 137
+1 137
+7 528
+3 137
+2 274
-2 137
+6 274
-7 1644
+7 40
+1 1918
cfn=(294)
calls=137 348 
* 56441
* 411
+28 137
-23 411
+23 137
-23 274
+24 758
+7 129
-7 129
+35 516
+34 129
-20 387
+3 258
-57 137
+76 1233
fi=(79)
87 58
+1 58
+1 116
+1 58
fe=(78)
783 48
+18 24
+54 2

fn=(296)
71 132
+3 132
-3 1584
+3 528
+13 132
-13 132
+13 132
-13 132
+13 396
+3 544
cfi=(32)
cfn=(96)
calls=70 +41 
* 2971
* 140
+4 132
+1 264
+2 260
+19 260
+1 1040
+2 6
-40 129
+84 792
-18 4
+2 4
+1 2
-1 4
+1 6
-1 4
-68 6
+39 381
cfi=(32)
cfn=(96)
calls=127 +13 
* 5444
* 254

fl=(26) ./elf/./elf/dl-environ.c
fn=(74) _dl_next_ld_env_entry
29 3
+3 56
+13 46
-13 92
+2 96
+1 12
+5 2
-3 2
+3 2
+2 2
+7 1

fl=(2)
fn=(168) do_preload
812 1
+12 1
-12 5
+10 1
-4 1
+6 2
-5 1
+5 2
-10 1
+6 1
+4 1
cfi=(53)
cfn=(172)
calls=1 225 
* 2411
* 1
+1 3
+8 3
+6 5

fn=(164) handle_preload_list
877 7
+5 1
-5 1
+5 4
-4 1
+10 2
+7 1
182 1
897 2
182 2
899 2
+1 4
cfn=(168)
calls=1 -88 
* 2440
* 1
-18 2
+3 3
cfi=(51) ./string/../string/strcspn.c
cfn=(166) strcspn
calls=1 32 
* 251
* 1
+1 3
+2 4
cfi=(30)
cfn=(86)
calls=1 219 
* 18
+1 2
+14 9

fn=(2)
520 15
84 1
550 1
84 1
546 1
84 1
549 1
84 1
fi=(3) ./elf/./get-dynamic-info.h
-39 1
fe=(2)
549 1
fi=(3)
45 2
+23 1
-14 1
+5 1
-1 1
-3 11
+13 3
-23 12
+23 17
-23 68
+4 40
+5 16
+2 5
+3 4
fi=(4)
+22 1
fi=(3)
+29 1
-38 3
+12 4
+1 4
+1 4
+1 4
+1 5
+1 4
+1 4
+1 4
+12 7
+7 2
+5 2
+7 1
+1 3
+6 3
+1 3
+3 2
+1 3
+5 3
+3 3
fi=(5)
-70 1
fe=(2)
566 90
fi=(4)
81 1
fe=(2)
566 3
fi=(4)
81 2
fe=(2)
566 40
fi=(5)
273 3
fi=(6)
49 1
fe=(2)
566 1
fi=(6)
50 1
-1 2
+4 1
-3 1
+3 4
+3 2
-7 1
fe=(2)
566 1
fi=(6)
50 1
-1 2
+4 1
-3 1
+3 4
+3 2
+7 5
+2 5
-2 10
fi=(5)
264 5
fi=(6)
64 10
fi=(5)
264 10
+9 40
+3 10
+1 10
+26 15
+4 4
fi=(6)
61 19
fe=(2)
566 6
fi=(6)
51 1
fi=(4)
+30 2
fi=(3)
-19 4
+2 4
fe=(2)
568 1
+13 1
cfi=(7)
cfn=(12)
calls=1 43 
* 9
460 2
84 1
478 2
84 3
478 1
cfi=(8) ./elf/./elf/dl-setup_hash.c
cfn=(14) _dl_setup_hash
calls=1 28 
* 26
+2 1
+17 1
-15 1
+15 1
-18 1
+3 1
+9 1
-11 1
+17 1
cfi=(9) ./elf/../sysdeps/unix/sysv/linux/dl-sysdep.c
cfn=(16) _dl_sysdep_start
calls=1 102 
* 159869
* 1
+2 2
+89 9
-22 3
fi=(3)
103 3
fe=(2)

fn=(258)
677 2
+2 4
cfi=(75)
cfn=(260)
calls=1 392 
* 13783
* 2
+4 2

fn=(70) dl_main
1413 1
196 1
1413 4
2609 1
1413 7
198 1
301 1
+1 1
196 1
+99 3
1424 1
cfi=(25)
cfn=(72)
calls=1 51 
* 16
2588 2
+6 5
-4 1
+4 1
+2 5
cfi=(26)
cfn=(74)
calls=1 29 
* 70
* 4
cfi=(26)
cfn=(74)
calls=2 29 
* 244
* 9
+4 6
-2 2
+2 6
+1 2
-1 6
+1 17
-1 89
+9 12
2727 4
+25 2
1440 1
+1 2
-1 2
+1 2
2685 3
+1 3
-56 2
+7 2
1710 8
cfi=(27)
cfn=(76)
calls=1 59 
* 284
* 1
+2 2
+1 1
+1 1
+5 1
-5 1
+1 1
-2 2
+2 2
+4 1
cfi=(27)
cfn=(90)
calls=1 31 
* 34
+1 2
1418 1
1124 1
-1 1
+29 1
-23 1
+2 1
+21 2
-19 1
+1 1
-5 1
+2 1
+21 2
+57 1
-83 1
+23 1
+4 1
+19 1
+37 4
-57 2
+1 109
1258 4
+2 1
1152 12
-26 3
1265 22
-1 24
+1 12
+6 12
-6 24
fi=(31) ./elf/../sysdeps/x86/dl-prop.h
212 2
+1 1
95 4
fe=(2)
1232 3
+7 1
-1 2
+6 1
-6 2
-81 1
+87 3
-92 2
+93 1
+1 1
-1 1
+4 2
-97 2
+5 1
-5 1
+5 2
-5 2
+30 1
-9 2
+2 1
-3 1
+10 2
+18 2
-38 2
-10 1
+10 1
+1 9
-11 2
+57 4
-1 4
+1 8
-1 4
+2 8
+1 1
+2 12
+1 14
+4 8
+1 8
+1 4
+1 10
+1 1
+4 1
-74 1
+74 2
-74 2
+74 3
-74 3
+74 6
-74 6
1254 1
1152 1
1254 1
1152 3
1277 4
+2 3
+1 3
+2 3
+2 2
1745 3
+2 1
-1 1
+1 2
+1 2
-2 1
+2 1
-2 2
cfi=(32)
cfn=(96)
calls=1 131 
* 24
* 2
+7 1
+3 1
-5 1
+3 1
+2 1
+1 2
+4 2
+2 2
fi=(3)
39 4
+4 1
+2 3
+9 1
+5 1
-1 1
-3 11
+13 3
-23 12
+23 22
-23 88
+4 50
+5 16
+2 5
+16 4
+38 4
+5 2
+7 3
+1 4
+6 3
+18 4
+15 4
+22 3
fe=(2)
1771 4
+7 2
cfi=(8)
cfn=(14)
calls=1 28 
* 26
+3 2
fi=(33) ./elf/./setup-vdso.h
24 2
fi=(36) ./elf/./dl-main.h
+88 2
fi=(35) ./elf/../sysdeps/unix/sysv/linux/dl-vdso-setup.h
-67 1
fi=(36)
+67 3
cfi=(37)
cfn=(108) _dl_init_paths
calls=1 706 
* 3092
fe=(2)
1806 3
cfi=(47)
cfn=(154)
calls=1 56 
* 32
+7 1
-7 1
+2 1
+5 1
+4 1
+1 1
+2 1
-3 3
+1 2
+3 1
1309 1
1819 1
1309 1
+1 2
+5 1
+3 1
-6 2
+13 1
-7 1
-4 1
+11 1
-10 1
+10 1
-7 1
+7 3
+4 1
-4 1
-1 1
+5 4
-3 5
-1 10
+2 18
+2 4
+1 8
-1 8
+2 8
+5 4
-10 4
+10 8
-11 11
+19 5
-1 2
223 1
+1 1
-1 1
+1 3
-1 2
+2 2
1835 2
+5 1
-1 1
+1 1
+24 1
cfi=(48) ./elf/../elf/dl-tls.c
cfn=(156) _dl_count_modids
calls=1 225 
* 5
* 1
fi=(49) ./elf/../sysdeps/generic/dl-debug.h
29 4
+1 2
fe=(2)
1870 2
+1 1
cfi=(47)
cfn=(160)
calls=1 117 
* 1
+5 3
cfi=(50)
cfn=(162)
calls=1 29 
* 19
+5 2
+2 1
+2 2
+9 2
+16 4
cfi=(66)
cfn=(216)
calls=1 27 
* 8
* 2
+76 3
+16 3
84 1
2012 1
84 2
2012 1
84 1
2012 5
84 1
2012 2
cfi=(67)
cfn=(218)
calls=1 143 
* 14373
91 1
+9 1
2018 1
91 2
+9 2
2018 2
+1 6
-1 4
+1 8
-1 16
+4 3
+1 2
+1 1
+2 18
+1 8
+46 1
-42 2
+8 3
+1 2
+2 1
+2 3
+2 1
-4 1
+5 1
-1 2
+14 2
+1 2
+1 3
-25 1
+36 2
+2 2
-2 2
+1 2
+1 1
-1 2
+1 1
cfi=(53)
cfn=(256)
calls=1 238 
* 13809
+10 1
+1 1
-1 1
+1 1
+3 2
845 1
fi=(255) ./elf/../sysdeps/unix/sysv/linux/dl-osinfo.h
39 2
fe=(2)
847 1
fi=(255)
52 1
fe=(2)
856 1
+7 1
-5 1
2094 3
2293 2
+4 1
-4 1
+10 1
-6 1
+6 1
-6 1
+9 2
+8 2
fi=(31)
36 2
+1 3
+3 3
+13 7
-13 4
+9 8
-9 1
+9 20
+4 20
-16 15
fe=(2)
2325 3
+3 1
84 5
2334 16
+2 10
+5 10
+2 10
+6 5
+2 10
+1 32
cfi=(77)
cfn=(282)
calls=4 207 
* 80828
+4 14
+1 4
-23 2
+23 2
cfi=(48)
cfn=(412) _dl_add_to_slotinfo
calls=2 1105 
* 54
-23 5
91 3
+1 1
2366 1
92 1
2366 1
+4 4
+2 1
+7 4
cfi=(48)
cfn=(472) _dl_allocate_tls_init
calls=1 564 
* 289
+3 2
-37 1
+1 1
-3 2
+49 3
+2 2
+33 3
cfi=(135)
cfn=(498)
calls=1 29 
* 1376
+7 1
cfi=(9)
cfn=(524) _dl_sysdep_start_cleanup
calls=1 148 
* 1
+4 3
cfi=(50)
cfn=(526)
calls=1 45 
* 8
+5 2
cfi=(47)
cfn=(194)
calls=1 41 
* 6
+1 1
+1 1
cfi=(47)
cfn=(160)
calls=1 117 
* 1
+5 1
cfi=(69)
cfn=(528)
calls=1 536 
* 16
+5 8
225 3
1346 2
1826 1
1346 2
1826 1
fi=(3)
59 4
+3 4
+2 4
fi=(34) ./elf/../sysdeps/unix/sysv/linux/dl-vdso.h
-24 2
+1 4
fi=(35)
-11 1
+3 1
+3 1
+3 1
fi=(34)
+16 2
fe=(2)
2686 2
+2 1
+1 1
-1 1
+1 1
+1 1
1816 4
2404 1
cfi=(129)
cfn=(474)
calls=1 582 
* 722
+5 3
cfi=(7)
cfn=(482)
calls=1 76 
* 2414
+3 1
cfi=(133)
cfn=(490)
calls=1 30 
* 456
84 1
2418 1
+1 3
84 3
2419 2
cfi=(77)
cfn=(282)
calls=1 207 
* 3478
91 3
+9 3
2087 2
cfn=(266) init_tls
calls=1 737 
* 850
* 2
2637 2
+2 2
+1 1
1990 1
+1 1
-1 6
+4 3
+1 1
+1 2
+1 2
-7 2
84 1
1889 2
84 3
1889 2
cfn=(164)
calls=1 877 
* 2762
* 1
91 3
+9 3

fn=(180)
644 1
+2 1
-2 1
+2 1
+1 2
-1 2
+1 3
cfi=(37)
cfn=(182)
calls=1 1971 
* 2324
* 1
+2 2

fn=(266)
737 3
+2 1
+4 1
-4 1
+4 2
+11 1
fi=(29)
44 1
fe=(2)
749 1
+4 1
fi=(29)
44 1
cfi=(28)
cfn=(78)
calls=1 +38 
* 34
fe=(2)
764 1
-12 1
+6 1
-9 1
+11 1
+4 1
+2 3
-1 2
+3 10
+4 2
+2 2
-2 4
-5 2
-1 4
+1 3
-1 6
+10 3
+3 2
cfi=(48)
cfn=(268) _dl_tls_static_surplus_init
calls=1 122 
* 76
+3 1
cfi=(48)
cfn=(270) _dl_determine_tlsoffset
calls=1 247 
* 108
+7 1
cfi=(48)
cfn=(272) _dl_allocate_tls_storage
calls=1 448 
* 438
* 1
+1 2
+4 1
cfi=(48)
cfn=(276) _dl_tls_initial_modid_limit_setup
calls=1 1088 
* 32
+4 1
+3 2
-3 1
+3 6
+3 1
cfi=(25)
cfn=(278)
calls=1 66 
* 77
+1 1
+3 5

fl=(37)
fn=(140) fillin_rpath.isra.0
468 7
+4 1
-4 9
+6 3
cfi=(7)
cfn=(142)
calls=1 242 
* 282
* 3
cfi=(7)
cfn=(142)
calls=1 242 
* 8
* 6
+7 2
+2 3
cfn=(144) expand_dynamic_string_token
calls=1 -98 
* 125
* 1
+4 2
+5 2
cfi=(23)
cfn=(66)
calls=1 101 
* 16
* 1
+1 2
+7 5
+9 15
+1 8
fi=(29)
50 2
cfi=(28)
cfn=(152)
calls=1 +47 
* 4
+1 1
fe=(37)
528 4
+4 4
fi=(29)
56 1
cfi=(28)
cfn=(82)
calls=1 -21 
* 24
* 1
fe=(37)
534 2
+5 1
+1 2
-1 1
-1 1
+2 1
cfi=(30)
cfn=(134)
calls=1 206 
* 12
+3 1
-3 1
+1 1
+2 1
+6 1
+1 1
-1 3
+1 4
+1 1
-1 3
+1 9
-1 27
+3 1
+1 1
-1 1
+1 2
+1 1
+6 2
+1 1
+3 3
-60 4
+66 1
+3 10

fn=(222) cache_rpath
681 12
+1 18
+17 12
-16 12

fn=(182)
1971 70
+8 14
+1 28
+3 111
+5 140
+2 60
cfi=(55)
cfn=(184)
calls=20 68 
* 1914
* 40
+4 32
+1 48
+4 6
-1 30
+1 6
+1 6
-1 6
+1 12
cfi=(32)
cfn=(96)
calls=6 131 
* 144
* 12
2274 63
2015 3
-1 6
+1 6
-1 6
-41 3
+50 9
+17 6
-2 3
+2 3
cfi=(42)
cfn=(122)
calls=3 33 
* 69
* 6
2206 2
-1 3
cfn=(144)
calls=1 385 
* 175
+2 1
-3 1
+1 1
+2 2
+4 8
cfn=(186) open_verify.constprop.0
calls=1 1578 
* 101
* 1
+3 2
+12 12
+45 3
+1 6
-1 3
+1 33
cfn=(192) _dl_map_object_from_fd
calls=3 944 
* 5711
* 9
2044 4
cfi=(23)
cfn=(66)
calls=2 101 
* 32
* 4
+2 4
+7 8
+51 28
cfn=(224) open_path
calls=2 1819 
* 1809
+6 2
-6 2
+6 8
+1 12
cfn=(222)
calls=2 681 
* 18
* 4
+8 2
+14 4
+2 6
+4 4
cfi=(69)
cfn=(228)
calls=2 413 
* 2674
* 2
+2 4
+4 4
+8 6
+23 16
cfn=(186)
calls=2 1578 
* 224
* 2
+4 4
+1 2
+17 4
2078 8
+1 18
cfn=(222)
calls=2 681 
* 18
* 8
+9 4
+15 4
+1 4
-47 2
+1 2
+7 18
-3 6
+1 12
cfn=(222)
calls=2 681 
* 18
* 4
+9 8
+5 4
+1 4

fn=(146)
238 8
+3 8
-3 24
+7 8
-7 8
+3 8
cfi=(42)
cfn=(122)
calls=8 33 
* 280
+3 16
+20 56

fn=(224)
1819 16
+1 2
-1 6
+1 2
+6 4
+5 2
-7 2
+7 2
+70 2
-70 2
+70 2
-70 2
+38 2
-38 2
+38 2
-38 2
+38 2
-46 2
+8 4
+3 4
+9 12
+7 4
-12 2
+13 2
-1 4
cfi=(30)
cfn=(134)
calls=2 206 
* 24
* 2
+1 24
+3 40
+5 77
cfi=(30)
cfn=(134)
calls=11 206 
* 136
* 44
cfi=(30)
cfn=(134)
calls=11 206 
* 132
+3 33
+6 33
+3 77
cfn=(186)
calls=11 1578 
* 572
* 11
+2 33
+2 20
+89 18
1851 30
+89 10
+7 4
-2 2
+2 4
+3 8
1829 4
+70 4
+2 2
-21 20
+1 80
+6 20
+2 10
-2 20
+2 10
cfi=(68)
cfn=(226)
calls=10 28 
* 138
* 10
+3 10
-3 29
-38 18
+39 1
+2 1
-2 1
+2 7
-41 2

fn=(192)
944 33
+10 3
-10 9
+10 3
cfi=(47)
cfn=(194)
calls=3 41 
* 18
* 3
+7 12
+85 12
+10 6
+7 21
cfi=(27)
cfn=(76)
calls=3 59 
* 1047
* 3
+1 6
+11 3
+5 3
-4 3
-1 3
+2 3
+2 3
-2 3
+2 6
+1 9
+1 4
+19 2
-2 2
+2 20
+10 2
-10 2
+10 6
-10 1
-2 1
+2 10
+10 1
-10 1
+10 3
+27 3
-33 3
-3 3
+2 3
-1 3
+35 3
+9 3
-50 3
+41 3
+9 3
-36 3
+63 15
-62 82
+20 2
+1 1
-22 93
+1 173
1223 6
1110 3
1223 6
1110 9
1228 21
+10 9
+1 3
-1 3
+1 3
-1 9
+1 9
-1 9
+1 9
-1 27
1076 6
1245 6
+10 12
+7 12
fi=(62) ./elf/./dl-map-segments.h
28 3
fe=(37)
1262 9
fi=(62)
28 6
+1 24
cfi=(61)
cfn=(202)
calls=3 +18 
* 24
+73 6
-1 3
-72 3
+73 3
+3 6
+1 3
+2 3
-3 3
+1 3
+2 3
+17 3
-96 3
+98 3
fi=(63) ./elf/./dl-load.h
-36 24
+1 9
+2 24
fi=(62)
+55 48
+6 3
+2 3
-2 3
+1 3
+2 6
-1 12
+8 6
+3 6
+8 21
cfi=(45) ./string/../sysdeps/x86_64/multiarch/../multiarch/memset-vec-unaligned-erms.S
cfn=(138) memset
calls=3 -35 
* 256
* 6
+6 6
+12 12
-59 72
+2 18
+3 9
-3 18
+2 72
cfi=(61)
cfn=(202)
calls=9 -92 
* 72
* 27
fe=(37)
1111 36
+26 84
+8 24
+1 12
-1 12
+1 48
+1 12
-1 12
+1 12
+2 12
-2 12
+2 12
+2 12
-4 12
+1 24
-1 12
+4 60
+2 24
+13 24
+1 45
+5 9
+1 81
-28 9
+38 9
-11 3
+1 27
-28 3
+38 3
-66 6
+7 3
+2 3
-2 3
+1 3
+1 3
-1 6
+1 24
+60 3
+5 1
-1 2
+5 1
-5 2
-66 1
+71 4
+1 1
+3 1
-3 1
+8 4
+15 6
+1 3
fi=(58) ./elf/../sysdeps/posix/dl-fileid.h
37 9
cfi=(59)
cfn=(198)
calls=3 -8 
* 39
* 6
fe=(37)
999 6
fi=(58)
40 9
fe=(37)
999 3
fi=(58)
40 3
fe=(37)
999 39
+1 18
fi=(58)
49 24
fe=(37)
1525 27
1084 1
+1 2
-1 4
+1 1
-1 1
+1 1
cfi=(72)
cfn=(244)
calls=1 25 
* 6
* 2
1278 12
+1 9
fi=(64) ./elf/./elf/get-dynamic-info.h
39 6
+6 3
-2 3
+2 6
+9 3
+5 3
-1 3
-3 42
+13 12
-23 48
+23 62
-23 248
+4 148
+5 60
+2 15
fi=(63)
+39 8
+2 2
-1 4
+1 2
-1 2
+1 2
-1 2
+1 2
-1 4
+3 8
fe=(37)
1018 6
fi=(64)
59 12
+13 12
+12 11
+1 12
+1 12
+1 12
+1 11
+1 11
+1 11
+1 12
+12 3
+7 3
-7 21
+7 7
+5 4
+7 4
+1 9
+6 9
+1 6
+17 9
+5 4
+2 4
+2 4
+2 4
+4 9
+2 3
+1 2
+9 2
+6 2
+4 6
fe=(37)
1285 6
+1 6
+2 6
+10 9
+19 6
+2 18
+52 9
+1 2
+6 24
+1 58
+6 8
cfn=(242) _dl_process_pt_gnu_property
calls=2 876 
* 38
-7 68
+1 34
+6 34
-6 68
fi=(31)
212 10
+1 5
95 20
+10 4
212 2
105 4
-3 2
-1 2
+2 2
+2 4
-5 4
+93 8
-1 2
-87 6
+3 6
+1 4
+1 4
+4 6
+4 6
+3 6
+1 4
+4 2
+1 8
+4 4
+1 2
+3 4
+3 2
+1 8
+5 8
+7 4
+16 2
-3 4
+3 6
fe=(37)
1390 6
cfi=(65)
cfn=(212)
calls=3 26 
* 15
* 6
+13 6
+2 12
+2 6
+16 6
cfi=(8)
cfn=(14)
calls=3 28 
* 78
+4 6
+1 6
+17 6
+1 1
+3 1
+5 1
-5 1
+5 1
-5 2
+5 2
-5 2
+5 2
+10 6
+7 24
+10 6
+1 4
+5 2
cfi=(48)
cfn=(246) _dl_assign_tls_modid
calls=1 156 
* 9
+7 9
cfi=(27)
cfn=(90)
calls=3 31 
* 141
+3 12
+23 21
+1 9
cfi=(50)
cfn=(214)
calls=3 78 
* 12
* 3
-5 6
fi=(31)
198 16
+2 2
+1 2
+1 2
-2 2
+3 2
-3 4
+3 2
fi=(64)
62 12
+2 12
fi=(62)
186 8
cfi=(61)
cfn=(202)
calls=1 47 
* 8
+3 2
fe=(37)
1472 9
+2 2
-1 10
+1 2
-1 2
+1 2
-1 2
cfi=(32)
cfn=(96)
calls=2 131 
* 48
* 4
+2 5
1285 4

fn=(186)
1578 140
+32 14
-32 28
+32 28
+19 56
cfi=(56)
cfn=(188)
calls=14 31 
* 257
* 14
+2 28
+8 3
+6 9
-5 3
+5 15
cfi=(57) ./io/../sysdeps/unix/sysv/linux/read_nocancel.c
cfn=(190) __read_nocancel
calls=3 26 
* 15
+2 6
+2 6
+2 6
+6 6
+17 39
+81 6
+5 6
+6 12
+6 6
+6 3
+1 3
-1 9
+1 9
+26 126
-22 1
+1 2
-1 4
+1 1
cfi=(72)
cfn=(244)
calls=1 25 
* 6
* 2
1674 6
-59 22

fn=(242)
876 2
-8 2
+8 2
-6 2
+12 4
-13 2
+13 2
-13 2
+13 4
+3 6
+1 4
+1 4
+43 2

fn=(108)
706 10
+14 1
-14 2
+14 2
cfi=(38)
cfn=(110)
calls=1 175 
* 1977
fi=(29)
56 1
fe=(37)
720 1
fi=(29)
56 1
cfi=(28)
cfn=(82)
calls=1 -21 
* 24
fe=(37)
725 1
+2 3
+8 2
-1 3
+5 3
fi=(29)
56 1
cfi=(28)
cfn=(82)
calls=1 -21 
* 24
fe=(37)
739 1
+2 4
+17 1
-10 1
+8 1
-9 1
+9 2
+11 1
-9 1
+3 2
+9 1
-2 1
+2 2
-7 1
-4 1
+3 1
+6 1
+2 1
-3 2
+1 16
cfi=(45)
cfn=(138)
calls=4 141 
* 68
+2 15
-14 3
+10 3
+4 9
-12 3
-2 3
+2 3
+4 3
-3 3
+3 3
+1 3
-2 3
+5 6
-3 3
+4 6
+15 1
+3 1
-15 1
+7 1
-1 1
+9 2
+2 4
+2 3
+36 5
+2 3
cfi=(23)
cfn=(66)
calls=1 101 
* 16
* 8
cfi=(30)
cfn=(86)
calls=1 219 
* 10
* 1
+5 4
-1 2
+2 1
+1 2
-2 4
+1 13
+1 26
-2 52
+5 1
fi=(29)
56 1
cfi=(28)
cfn=(82)
calls=1 -21 
* 24
fe=(37)
836 1
fi=(29)
56 1
fe=(37)
838 2
+6 6
cfn=(140)
calls=1 468 
* 642
+3 3
+6 1
+4 8
-49 1
-2 1
+2 2
+14 2

fn=(144)
385 6
+10 2
-10 8
+10 2
cfn=(146)
calls=2 238 
* 104
+3 4
+12 2
-11 2
+11 8
-11 2
cfi=(46)
cfn=(148)
calls=2 40 
* 160

fl=(211)
fn=(1836)
214 10
+4 10
+1 8
+1 8
+1 4
+3 4
+4 14

fl=(56)
fn=(188)
31 15
-3 15
+3 90
+8 105
+2 4
-2 33
+2 11

fl=(57)
fn=(190)
26 12
+1 3

fl=(51)
fn=(166)
32 3
+1 3
+1 2
+5 6
+1 4
+1 4
+1 4
+2 1
+3 3
+1 2
-1 6
+1 4
+3 4
+1 4
+1 4
+1 4
+2 3
+6 1
-1 1
+1 1
+2 2
-1 2
+2 1
+2 6
-5 12
-1 12
+1 12
+2 24
-1 24
+2 12
+2 72
+2 1
+1 3
+1 1
-1 1
+1 2

fl=(16)
fn=(496)
39 3
+32 2

fn=(36) _dl_x86_init_cpu_features
39 3
+2 1
cfi=(17)
cfn=(38)
calls=1 399 
* 6963

fl=(45)
fn=(138)
141 45
+5 9
+1 9
+3 7
+1 7
+38 4
+1 4
+2 4
+60 7
+1 7
+12 7
+3 7
+1 7
+12 3
+1 3
+13 3
+1 3
+2 3
+3 2
+3 4
+3 2
+1 2
+1 2
+1 2
+1 2
+1 2
+1 2
-6 35
+1 35
+1 35
+1 35
+1 35
+1 35
+1 35
+3 3
+1 3
+1 3
+1 3
+5 3
+34 2
+2 2
+1 2
+39 2
+1 2
+2 2

fl=(144)
fn=(536) call_init
29 12
-2 48
+8 24
+2 12
+6 5
+3 5
-3 10
+3 10
+5 8
+8 12
+1 12
cob=(2)
cfi=(52)
cfn=(558)
calls=1 -60 
* 6
cob=(2)
cfi=(52)
cfn=(538)
calls=1 -60 
* 6
+3 4
+1 8
+6 6
+2 6
-2 3
+3 19
+1 4
cob=(3)
cfi=(149)
cfn=(556)
calls=1 +10 
* 11
* 12
cob=(4)
cfi=(150)
cfn=(562)
calls=1 -74 
* 12
cob=(3)
cfi=(146)
cfn=(548)
calls=1 -28 
* 64
cob=(5)
cfi=(145)
cfn=(542)
calls=1 -74 
* 12
-1 12
+3 36
-29 2

fn=(534)
81 11
+1 1
+1 1
+3 3
+8 2
+25 1
+1 5
+1 5
-1 1
+1 1
cfn=(536)
calls=1 -92 
* 36
* 20
-1 4
+1 4
cfn=(536)
calls=4 -92 
* 267
-1 10
+7 8
-39 1
cfn=(536)
calls=1 -59 
* 78
+1 2

fl=(19)
fn=(112)
31 1
fi=(39) ./elf/../sysdeps/x86_64/dl-hwcaps-subdirs.c
+7 1
fe=(19)
-7 2
-1 2
fi=(39)
+22 1
fe=(19)
-20 3
+4 1
fi=(39)
+2 1
fe=(19)
-2 2
+3 4
+1 4
+5 1
fi=(39)
-7 1
fe=(19)
+7 3
fi=(39)
-2 1
fe=(19)
+5 2
+3 5
+2 4
+1 2
+1 2
+6 1
fi=(39)
-13 1
fe=(19)
+13 1
-3 2

fl=(8)
fn=(14)
28 5
-3 5
+3 10
+3 15
+1 10
+2 5
-1 5
+3 15
+1 5
+1 10
+7 5
-5 5
-2 5
+3 10
+2 5
+2 10
+5 5

fl=(221)
fn=(2280)
26 4
+17 1
-17 6
+20 13
+3 2
cob=(3)
cfi=(187)
cfn=(1008)
calls=1 +31 
* 39
+2 1
+3 2
+2 5
+7 3
+10 1
-12 1
+2 1
cfi=(50)
cfn=(526)
calls=1 -18 
* 8
+5 6
+5 1
-5 1
+5 2
+2 10
+2 10
+2 10
+1 5
+1 5
+4 5
-12 15
+14 6
+1 4
+6 6
cfi=(13)
cfn=(252)
calls=1 304 
* 380
+9 2
cob=(3)
cfi=(188)
cfn=(1016)
calls=1 368 
* 35
+5 11
+14 5
-14 10
+2 5
+2 10
+2 20
cfi=(222)
cfn=(2282)
calls=5 -90 
* 335
+3 10
cfi=(50)
cfn=(2296)
calls=5 -19 
* 20
* 15
+9 3
cfi=(50)
cfn=(526)
calls=1 -81 
* 8
* 2
+6 4
+2 1
-2 2
+6 2
+7 8

fl=(60)
fn=(200)
154 14
-55 28
+70 33
+1 5
-2 18
+1 18

fl=(48)
fn=(270)
247 7
+6 3
+3 2
+36 3
+2 1
-2 1
-2 1
-40 1
-1 1
-1 1
+46 2
+23 6
+3 2
-3 10
+2 4
-2 2
-25 2
+20 2
-20 10
+2 4
+3 2
-1 2
+5 4
-5 2
+1 2
-1 2
+3 4
+2 6
+32 2
-1 1
+53 1
-52 5
+2 2
+51 8

fn=(274) allocate_dtv
391 1
fi=(29)
44 1
fe=(48)
391 3
+5 1
+4 1
+1 1
fi=(29)
44 1
cfi=(28)
cfn=(78)
calls=1 +38 
* 34
fe=(48)
402 2
+3 1
+6 3
+6 4

fn=(412)
1105 14
+6 2
+3 2
+1 2
+4 6
+36 4
+3 6
+1 6
+3 12

fn=(156)
225 2
+1 1
+15 2

fn=(272)
448 4
+2 1
+11 1
88 1
465 1
fi=(29)
56 1
cfi=(28)
cfn=(82)
calls=1 -21 
* 51
fe=(48)
466 2
+11 5
+5 1
-5 1
+1 1
+4 304
+19 1
+2 2
cfn=(274)
calls=1 391 
* 53
+1 2
94 1
509 5

fn=(276)
1088 1
+2 4
+6 4
-6 6
+2 9
+1 6
+6 1
+1 1

fn=(472)
564 9
+1 2
+4 1
+6 1
-6 1
+6 1
cfi=(25)
cfn=(92)
calls=1 44 
* 2
+3 3
+12 1
-18 1
+42 3
-19 12
+9 6
+1 4
+6 6
+3 2
-2 2
+2 2
-2 2
+2 8
+4 2
-4 2
+4 2
-1 4
+4 4
+1 8
+2 4
+1 4
+17 2
-8 2
+8 2
+2 6
cfi=(30)
cfn=(134)
calls=2 206 
* 29
* 10
cfi=(45)
cfn=(138)
calls=2 141 
* 107
+6 2
-55 8
+6 7
+55 2
cfi=(25)
cfn=(92)
calls=1 44 
* 2
+3 2
+3 9

fn=(246)
156 1
+3 1
+13 1
-13 1
+53 1
+2 1
+3 1
+1 2

fn=(268)
122 1
+4 1
-4 2
+4 1
-4 2
+4 3
cfi=(11)
cfn=(28)
calls=1 408 
* 20
* 1
+1 4
cfi=(11)
cfn=(28)
calls=1 408 
* 20
+6 1
+2 1
-8 1
+6 2
+2 3
+3 1
+2 1
-32 3
+34 3
+1 5

fl=(9)
fn=(524)
148 1

fn=(16)
102 3
+1 1
+3 2
cfn=(18) _dl_sysdep_parse_arguments
calls=1 -28 
* 431
+4 2
cfi=(11)
cfn=(22)
calls=1 282 
* 25402
+3 1
cfi=(13)
cfn=(26)
calls=1 295 
* 30
+2 2
cfi=(14)
cfn=(30)
calls=1 -91 
* 7
fi=(5)
+91 1
cfi=(16)
cfn=(36)
calls=1 39 
* 6967
fe=(9)
-84 3
+1 1
cfi=(23)
cfn=(66)
calls=1 -22 
* 16
* 1
+2 2
cfi=(24)
cfn=(68)
calls=1 -88 
* 14
* 3
+12 3
+3 5
cfi=(2)
cfn=(70)
calls=1 1413 
* 126968
+3 4

fn=(18)
78 1
+2 1
-2 4
+1 1
+1 1
-1 1
+2 2
+2 1
-2 1
+2 2
-1 1
+1 2
-1 47
+1 94
+7 2
-4 1
+4 54
fi=(10) ./elf/../sysdeps/unix/sysv/linux/dl-parse_auxv.h
-49 1
-9 1
fe=(9)
+54 1
fi=(10)
-54 1
+1 1
+1 1
+7 3
+1 44
+1 44
-2 89
fe=(9)
+52 1
+1 1
+1 1
fi=(10)
-49 1
+1 2
+1 1
+1 1
+1 1
+1 1
+1 1
+2 1
-5 1
-2 1
+1 1
+2 1
+1 1
+3 1
-9 1
+1 1
+6 1
fe=(9)
+42 1
-1 1
+2 1
+1 5

totals: 2685912933
