// SPDX-License-Identifier: GPL-3.0-or-later
/* A program of realistic size and mix for an ATmega8 (about 8 KB of flash):
   a serial console that reads commands, does fixed and floating point work
   and prints with the full printf. It exists to give the bench and the tests
   an image of real machine code rather than random bytes. */
#define F_CPU 8000000UL
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <util/delay.h>

#define BAUD 9600
#define UBRR_VALUE ((F_CPU / 16 / BAUD) - 1)

static const uint8_t sine[64] PROGMEM = {
#define S(i) (uint8_t)(128 + 127 * __builtin_sin(6.283185307179586 * (i) / 64.0))
#define S4(i) S(i), S(i + 1), S(i + 2), S(i + 3)
#define S16(i) S4(i), S4(i + 4), S4(i + 8), S4(i + 12)
    S16(0), S16(16), S16(32), S16(48),
};

static int uart_put(char c, FILE *f) {
  (void)f;
  if (c == '\n') uart_put('\r', f);
  while (!(UCSRA & _BV(UDRE))) {
  }
  UDR = c;
  return 0;
}

static int uart_get(FILE *f) {
  (void)f;
  while (!(UCSRA & _BV(RXC))) {
  }
  return UDR;
}

static FILE console = FDEV_SETUP_STREAM(uart_put, uart_get, _FDEV_SETUP_RW);

static int compare(const void *a, const void *b) {
  return (int)*(const int16_t *)a - (int)*(const int16_t *)b;
}

static void statistics(const char *args) {
  int16_t values[16];
  int n = 0;
  char *end;
  while (n < 16) {
    long v = strtol(args, &end, 10);
    if (end == args) break;
    values[n++] = (int16_t)v;
    args = end;
  }
  if (n == 0) {
    printf_P(PSTR("keine Werte\n"));
    return;
  }
  qsort(values, n, sizeof values[0], compare);
  double sum = 0, squares = 0;
  for (int i = 0; i < n; ++i) {
    sum += values[i];
    squares += (double)values[i] * values[i];
  }
  double mean = sum / n;
  double sd = sqrt(squares / n - mean * mean);
  printf_P(PSTR("n=%d min=%d median=%d max=%d mean=%.3f sd=%.3f\n"), n, values[0],
           values[n / 2], values[n - 1], mean, sd);
}

static void geometry(const char *args) {
  char *end;
  long x = strtol(args, &end, 10);
  long y = strtol(end, NULL, 10);
  double phi = atan2((double)y, (double)x);
  printf_P(PSTR("r=%.4f phi=%.4f\n"), sqrt((double)x * x + (double)y * y), phi);
}

static void wave(const char *args) {
  unsigned step = (unsigned)atoi(args);
  if (step == 0) step = 1;
  for (unsigned i = 0; i < 64; i += step) {
    uint8_t v = pgm_read_byte(&sine[i]);
    char bar[40];
    memset(bar, '#', v / 8);
    bar[v / 8] = 0;
    printf_P(PSTR("%3u %3u %s\n"), i, v, bar);
  }
}

static void blink(const char *args) {
  int times = atoi(args);
  DDRB |= _BV(PB0);
  for (int i = 0; i < times * 2; ++i) {
    PORTB ^= _BV(PB0);
    _delay_ms(100);
  }
  printf_P(PSTR("%d mal geblinkt\n"), times);
}

struct command {
  const char *name;
  void (*run)(const char *);
  const char *help;
};

static const struct command commands[] = {
    {"stat", statistics, "stat a b ..."},
    {"geo", geometry, "geo x y"},
    {"wave", wave, "wave n"},
    {"blink", blink, "blink n"},
};

int main(void) {
  UBRRH = (uint8_t)(UBRR_VALUE >> 8);
  UBRRL = (uint8_t)UBRR_VALUE;
  UCSRB = _BV(RXEN) | _BV(TXEN);
  UCSRC = _BV(URSEL) | _BV(UCSZ1) | _BV(UCSZ0);
  stdout = stdin = &console;
  printf_P(PSTR("Konsole bereit\n"));
  char line[64];
  for (;;) {
    printf_P(PSTR("> "));
    if (!fgets(line, sizeof line, stdin)) continue;
    line[strcspn(line, "\r\n")] = 0;
    char *space = strchr(line, ' ');
    const char *args = space ? space + 1 : "";
    if (space) *space = 0;
    int found = 0;
    for (unsigned i = 0; i < sizeof commands / sizeof commands[0]; ++i) {
      if (strcmp(line, commands[i].name) == 0) {
        commands[i].run(args);
        found = 1;
      }
    }
    if (!found) {
      for (unsigned i = 0; i < sizeof commands / sizeof commands[0]; ++i)
        puts(commands[i].help);
    }
  }
}
