"""What the tests, the benchmarks and the fuzz seeds share: the catalogue of
the module's classes (catalogue.py), seeded random envelope trees
(random_trees.py) and the sample objects the fuzz seeds are written from
(fuzz_samples.py).

The checkout's root is on the import path of every runner: pytest through
its `pythonpath` setting, `make bench`, `make fuzz` and `make sanitize`
through PYTHONPATH.
"""
