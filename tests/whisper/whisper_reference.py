"""Reference Whisper numerics in plain PyTorch (float64), and a minimal safetensors reader/writer.

Shared by the test fixture generator and the benchmark's reference side, so both check the C++ library
against the same published architecture: pre-LayerNorm transformer, exact GELU, a two-convolution stem
(the second with stride 2), sinusoidal encoder positions, learned decoder positions, no bias on k_proj,
queries scaled by head_dim^-0.5 and the output projection tied to the token embedding.
"""
import json
import math
import struct
import warnings

import numpy as np
import torch
import torch.nn.functional as F

SAMPLE_RATE = 16000
N_FFT = 400
HOP = 160
CHUNK_SAMPLES = 30 * SAMPLE_RATE

_DTYPES = {"F32": (torch.float32, 4), "F16": (torch.float16, 2), "BF16": (torch.bfloat16, 2)}


def write_safetensors(path, tensors, dtype="F32", metadata=None):
    """Writes {name: float tensor} in the given storage dtype, names sorted, data 8-byte aligned."""
    torch_dtype, _ = _DTYPES[dtype]
    header, blobs, offset = {}, [], 0
    for name in sorted(tensors):
        t = tensors[name].detach().to(torch_dtype).contiguous()
        raw = t.view(torch.int16).numpy().tobytes() if dtype != "F32" else t.numpy().tobytes()
        header[name] = {"dtype": dtype, "shape": list(t.shape), "data_offsets": [offset, offset + len(raw)]}
        blobs.append(raw)
        offset += len(raw)
    if metadata:
        header["__metadata__"] = metadata
    text = json.dumps(header, separators=(",", ":")).encode()
    text += b" " * ((8 - len(text) % 8) % 8)
    with open(path, "wb") as f:
        f.write(struct.pack("<Q", len(text)))
        f.write(text)
        for b in blobs:
            f.write(b)


def read_safetensors(path):
    """{name: float32 tensor}; F32 tensors stay in the memory map (read-only)."""
    data = np.memmap(path, dtype=np.uint8, mode="r")
    (n,) = struct.unpack("<Q", data[:8].tobytes())
    header = json.loads(data[8 : 8 + n].tobytes())
    base = 8 + n
    out = {}
    for name, info in header.items():
        if name == "__metadata__":
            continue
        torch_dtype, _ = _DTYPES[info["dtype"]]
        begin, end = info["data_offsets"]
        chunk = data[base + begin : base + end]
        if info["dtype"] == "F32":
            with warnings.catch_warnings():  # read-only by design: the weights are never written
                warnings.simplefilter("ignore", UserWarning)
                t = torch.from_numpy(np.asarray(chunk.view(np.float32)))
        else:
            t = torch.from_numpy(np.array(chunk.view(np.int16))).view(torch_dtype)
        out[name] = t.reshape(info["shape"]).to(torch.float32)
    return out


def sinusoids(length, channels, max_timescale=10000):
    increment = math.log(max_timescale) / (channels // 2 - 1)
    inv = torch.exp(-increment * torch.arange(channels // 2, dtype=torch.float64))
    scaled = torch.arange(length, dtype=torch.float64)[:, None] * inv[None, :]
    return torch.cat([torch.sin(scaled), torch.cos(scaled)], dim=1)


def _hz_to_mel(f):
    f_sp, min_log_hz, min_log_mel, logstep = 200.0 / 3, 1000.0, 15.0, math.log(6.4) / 27.0
    f = np.asarray(f, dtype=np.float64)
    return np.where(f >= min_log_hz, min_log_mel + np.log(np.maximum(f, 1e-10) / min_log_hz) / logstep, f / f_sp)


def _mel_to_hz(m):
    f_sp, min_log_hz, min_log_mel, logstep = 200.0 / 3, 1000.0, 15.0, math.log(6.4) / 27.0
    m = np.asarray(m, dtype=np.float64)
    return np.where(m >= min_log_mel, min_log_hz * np.exp(logstep * (m - min_log_mel)), f_sp * m)


def mel_filters(n_mels, sr=SAMPLE_RATE, n_fft=N_FFT):
    """Slaney-scale, Slaney-normalised triangular filters over 0..sr/2."""
    fft_freqs = np.linspace(0, sr / 2, 1 + n_fft // 2)
    mel_f = _mel_to_hz(np.linspace(_hz_to_mel(0.0), _hz_to_mel(sr / 2), n_mels + 2))
    fdiff = np.diff(mel_f)
    ramps = mel_f[:, None] - fft_freqs[None, :]
    weights = np.zeros((n_mels, len(fft_freqs)))
    for i in range(n_mels):
        lower = -ramps[i] / fdiff[i]
        upper = ramps[i + 2] / fdiff[i + 1]
        weights[i] = np.maximum(0, np.minimum(lower, upper))
    weights *= (2.0 / (mel_f[2 : n_mels + 2] - mel_f[:n_mels]))[:, None]
    return torch.from_numpy(weights)


def log_mel(audio, n_mels):
    """Log-mel of one 30 s window: the audio is zero-padded (or cut) to 30 s, giving 3000 frames."""
    audio = torch.as_tensor(audio, dtype=torch.float64)
    audio = F.pad(audio[:CHUNK_SAMPLES], (0, max(0, CHUNK_SAMPLES - len(audio))))
    window = torch.hann_window(N_FFT, dtype=torch.float64)
    stft = torch.stft(audio, N_FFT, HOP, window=window, center=True, pad_mode="reflect", return_complex=True)
    power = stft[..., :-1].abs() ** 2
    mel = mel_filters(n_mels) @ power
    log_spec = torch.clamp(mel, min=1e-10).log10()
    log_spec = torch.maximum(log_spec, log_spec.max() - 8.0)
    return (log_spec + 4.0) / 4.0


class Reference:
    """Whisper forward passes over a Hugging Face state dict, in the dtype given."""

    def __init__(self, config, weights, dtype=torch.float64):
        self.c = config
        self.dtype = dtype
        prefix = "model." if "model.encoder.conv1.weight" in weights else ""
        self.w = {k[len(prefix) :] if k.startswith(prefix) else k: v.to(dtype) for k, v in weights.items()}

    def _ln(self, x, name):
        return F.layer_norm(x, (x.shape[-1],), self.w[name + ".weight"], self.w[name + ".bias"], eps=1e-5)

    def _linear(self, x, name, bias=True):
        return F.linear(x, self.w[name + ".weight"], self.w.get(name + ".bias") if bias else None)

    def _attention(self, x, kv, name, heads, causal):
        b, tq, d = x.shape
        hd = d // heads
        q = self._linear(x, name + ".q_proj") * hd**-0.5
        k = self._linear(kv, name + ".k_proj", bias=False)
        v = self._linear(kv, name + ".v_proj")
        q = q.view(b, tq, heads, hd).transpose(1, 2)
        k = k.view(b, -1, heads, hd).transpose(1, 2)
        v = v.view(b, -1, heads, hd).transpose(1, 2)
        scores = q @ k.transpose(-1, -2)
        if causal:
            tk = k.shape[2]
            mask = torch.ones(tq, tk, dtype=torch.bool).triu(tk - tq + 1)
            scores = scores.masked_fill(mask, float("-inf"))
        out = (scores.softmax(-1) @ v).transpose(1, 2).reshape(b, tq, d)
        return self._linear(out, name + ".out_proj")

    def _mlp(self, x, name):
        return self._linear(F.gelu(self._linear(x, name + ".fc1")), name + ".fc2")

    def start_decoding(self, audio):
        """Decoding state for cached steps: cross-attention keys/values once, an empty self-attention cache."""
        audio = audio.to(self.dtype)[None]
        cross = []
        for i in range(self.c["decoder_layers"]):
            p = f"decoder.layers.{i}.encoder_attn"
            cross.append((self._linear(audio, p + ".k_proj", bias=False), self._linear(audio, p + ".v_proj")))
        return {"cross": cross, "self": [None] * self.c["decoder_layers"], "position": 0}

    def _cached_attention(self, x, k, v, name, heads):
        b, tq, d = x.shape
        hd = d // heads
        q = (self._linear(x, name + ".q_proj") * hd**-0.5).view(b, tq, heads, hd).transpose(1, 2)
        k = k.view(b, -1, heads, hd).transpose(1, 2)
        v = v.view(b, -1, heads, hd).transpose(1, 2)
        out = ((q @ k.transpose(-1, -2)).softmax(-1) @ v).transpose(1, 2).reshape(b, tq, d)
        return self._linear(out, name + ".out_proj")

    def step(self, state, token):
        """Logits [vocab] after one more token, using and extending the cache in state."""
        pos = state["position"]
        x = (self.w["decoder.embed_tokens.weight"][token] + self.w["decoder.embed_positions.weight"][pos])[None, None]
        heads = self.c["decoder_attention_heads"]
        for i in range(self.c["decoder_layers"]):
            p = f"decoder.layers.{i}"
            h = self._ln(x, p + ".self_attn_layer_norm")
            k = self._linear(h, p + ".self_attn.k_proj", bias=False)
            v = self._linear(h, p + ".self_attn.v_proj")
            if state["self"][i] is not None:
                k = torch.cat([state["self"][i][0], k], dim=1)
                v = torch.cat([state["self"][i][1], v], dim=1)
            state["self"][i] = (k, v)
            x = x + self._cached_attention(h, k, v, p + ".self_attn", heads)
            h = self._ln(x, p + ".encoder_attn_layer_norm")
            ck, cv = state["cross"][i]
            x = x + self._cached_attention(h, ck, cv, p + ".encoder_attn", heads)
            x = x + self._mlp(self._ln(x, p + ".final_layer_norm"), p)
        state["position"] = pos + 1
        x = self._ln(x, "decoder.layer_norm")
        out = self.w.get("proj_out.weight", self.w["decoder.embed_tokens.weight"])
        return (x @ out.T)[0, 0]

    def encode(self, mel):
        """mel: [n_mels, 3000] -> [1500, d_model]"""
        x = mel.to(self.dtype)[None]
        x = F.gelu(F.conv1d(x, self.w["encoder.conv1.weight"], self.w["encoder.conv1.bias"], padding=1))
        x = F.gelu(F.conv1d(x, self.w["encoder.conv2.weight"], self.w["encoder.conv2.bias"], stride=2, padding=1))
        x = x.transpose(1, 2)
        x = x + self.w["encoder.embed_positions.weight"][: x.shape[1]]
        heads = self.c["encoder_attention_heads"]
        for i in range(self.c["encoder_layers"]):
            p = f"encoder.layers.{i}"
            h = self._ln(x, p + ".self_attn_layer_norm")
            x = x + self._attention(h, h, p + ".self_attn", heads, False)
            x = x + self._mlp(self._ln(x, p + ".final_layer_norm"), p)
        return self._ln(x, "encoder.layer_norm")[0]

    def decode(self, tokens, audio):
        """Logits [len(tokens), vocab] of a causal pass over tokens, attending to audio [1500, d]."""
        ids = torch.tensor(tokens, dtype=torch.long)
        x = self.w["decoder.embed_tokens.weight"][ids] + self.w["decoder.embed_positions.weight"][: len(tokens)]
        x = x[None]
        audio = audio.to(self.dtype)[None]
        heads = self.c["decoder_attention_heads"]
        for i in range(self.c["decoder_layers"]):
            p = f"decoder.layers.{i}"
            h = self._ln(x, p + ".self_attn_layer_norm")
            x = x + self._attention(h, h, p + ".self_attn", heads, True)
            h = self._ln(x, p + ".encoder_attn_layer_norm")
            x = x + self._attention(h, audio, p + ".encoder_attn", heads, False)
            x = x + self._mlp(self._ln(x, p + ".final_layer_norm"), p)
        x = self._ln(x, "decoder.layer_norm")
        out = self.w.get("proj_out.weight", self.w["decoder.embed_tokens.weight"])
        return (x @ out.T)[0]


def random_weights(config, generator):
    """A random state dict in the Hugging Face layout for the given configuration."""
    d, mels = config["d_model"], config["num_mel_bins"]
    w = {}

    def normal(*shape, std=0.02):
        return torch.randn(*shape, generator=generator, dtype=torch.float32) * std

    # Scaled by fan-in so that activations, attention scores and logits stay of order one: attention then
    # really selects, and a wrong scale, mask or activation shows in the outputs.
    def linear(name, n_out, n_in, bias=True, gain=1.0):
        w[name + ".weight"] = normal(n_out, n_in, std=gain / math.sqrt(n_in))
        if bias:
            w[name + ".bias"] = normal(n_out, std=0.1)

    def norm(name):
        w[name + ".weight"] = 1.0 + normal(d, std=0.1)
        w[name + ".bias"] = normal(d, std=0.1)

    def attention(name):
        linear(name + ".q_proj", d, d, gain=2.0)
        linear(name + ".k_proj", d, d, bias=False, gain=2.0)
        linear(name + ".v_proj", d, d)
        linear(name + ".out_proj", d, d)

    w["model.encoder.conv1.weight"] = normal(d, mels, 3, std=1.0 / math.sqrt(3 * mels))
    w["model.encoder.conv1.bias"] = normal(d, std=0.1)
    w["model.encoder.conv2.weight"] = normal(d, d, 3, std=1.0 / math.sqrt(3 * d))
    w["model.encoder.conv2.bias"] = normal(d, std=0.1)
    w["model.encoder.embed_positions.weight"] = sinusoids(config["max_source_positions"], d).float()
    for i in range(config["encoder_layers"]):
        p = f"model.encoder.layers.{i}"
        attention(p + ".self_attn")
        norm(p + ".self_attn_layer_norm")
        linear(p + ".fc1", config["encoder_ffn_dim"], d)
        linear(p + ".fc2", d, config["encoder_ffn_dim"])
        norm(p + ".final_layer_norm")
    norm("model.encoder.layer_norm")
    w["model.decoder.embed_tokens.weight"] = normal(config["vocab_size"], d, std=0.5)
    w["model.decoder.embed_positions.weight"] = normal(config["max_target_positions"], d, std=0.2)
    for i in range(config["decoder_layers"]):
        p = f"model.decoder.layers.{i}"
        attention(p + ".self_attn")
        norm(p + ".self_attn_layer_norm")
        attention(p + ".encoder_attn")
        norm(p + ".encoder_attn_layer_norm")
        linear(p + ".fc1", config["decoder_ffn_dim"], d)
        linear(p + ".fc2", d, config["decoder_ffn_dim"])
        norm(p + ".final_layer_norm")
    norm("model.decoder.layer_norm")
    return w


def test_signal(seconds, generator):
    """A chirp with a few tones and a little noise: exercises many mel bins and the log clamp."""
    t = torch.arange(int(seconds * SAMPLE_RATE), dtype=torch.float64) / SAMPLE_RATE
    chirp = 0.3 * torch.sin(2 * math.pi * (100 * t + 700 * t**2))
    tones = 0.1 * torch.sin(2 * math.pi * 440 * t) + 0.05 * torch.sin(2 * math.pi * 3100 * t)
    noise = 0.01 * torch.randn(len(t), generator=generator, dtype=torch.float64)
    return (chirp + tones + noise).float()
