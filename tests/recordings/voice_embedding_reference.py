# The voice embedding of float32 samples (raw, native byte order) written from its formulas with NumPy in
# double precision, apart from the fixed tables, which are defined in single precision. Prints 26 numbers.
import math
import sys

import numpy as np

f32 = np.float32


def tables():
    window = np.array([0.54 - 0.46 * math.cos(2 * math.pi * n / 400) for n in range(400)], dtype=f32)
    bins = []
    for i in range(28):
        hz = f32(79.99999) if i == 0 else f32(700) * (
            np.power(f32(10), (f32(121.95607) + f32(i) * f32(2665.0222) / f32(27)) / f32(2595)) - f32(1))
        bins.append(int(hz / f32(16000) * f32(512)))
    filters = np.zeros((26, 256))
    for k in range(1, 27):
        b0, b1, b2 = bins[k - 1], bins[k], bins[k + 1]
        for l in range(b0, b1):
            if l < 256:
                filters[k - 1, l] = f32(l - b0) / f32(b1 - b0)
        for l in range(b1, b2):
            if l < 256:
                filters[k - 1, l] = f32(b2 - l) / f32(b2 - b1)
    pi = f32(3.1415925)
    dct = np.array([[math.cos(float(f32(i) * pi * (f32(j) + f32(0.5)) / f32(26))) for j in range(26)]
                    for i in range(13)], dtype=f32)
    return window.astype(np.float64), filters, dct.astype(np.float64)


def embedding(x):
    window, filters, dct = tables()
    starts = range(0, len(x) - 400 + 1, 160)
    coefficients, energies = [], []
    for s in starts:
        frame = np.zeros(512)
        frame[:400] = x[s:s + 400] * window
        energies.append(np.sum(frame[:400] ** 2))
        X = np.fft.rfft(frame)
        power = 4 * np.abs(X[:256]) ** 2
        power[0] = 4 * (X[0].real ** 2 + X[256].real ** 2)
        mel = filters @ power
        logs = np.where(mel <= 1e-10, -23.02585, np.log(np.maximum(mel, 1e-30)))
        coefficients.append(dct @ logs)
    coefficients, energies = np.array(coefficients), np.array(energies)
    cut = np.sort(energies)[int(0.4 * len(energies))]
    kept = coefficients[energies >= cut]
    return np.concatenate([kept.mean(axis=0), kept.std(axis=0)])


samples = np.fromfile(sys.argv[1], dtype=f32).astype(np.float64)
print(" ".join(repr(float(v)) for v in embedding(samples)))
